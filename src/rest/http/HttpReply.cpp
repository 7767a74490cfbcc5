#include "rest/http/HttpReply.h"

#include "rest/http/ErrorReply.h"

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/string_body.hpp>

namespace http = boost::beast::http;

namespace {

template <class Body>
void setCommonFields(http::response<Body> &message, const RestResponse &response, bool keepAlive)
{
    for (const auto &[name, value] : response.headers)
        message.set(name, value);
    // Set last so no handler header can replace them.
    message.set(http::field::content_type, response.contentType);
    if (response.cors) {
        message.set(http::field::access_control_allow_origin, HttpReply::kAllowOrigin);
        message.set(http::field::access_control_allow_headers, HttpReply::kAllowHeaders);
    } else {
        message.erase(http::field::access_control_allow_origin);
        message.erase(http::field::access_control_allow_headers);
    }
    message.keep_alive(keepAlive);
}

// The last replies serialised on this thread, compared in full before one is reused.
struct KeptReply
{
    int status = 0;
    unsigned version = 0;
    bool keepAlive = false;
    bool cors = true;
    std::string contentType, body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string bytes;

    bool matches(const RestResponse &r, unsigned v, bool k) const
    {
        return status == r.statusCode && version == v && keepAlive == k && cors == r.cors &&
               body == r.body && contentType == r.contentType && headers == r.headers;
    }
};

constexpr std::size_t kKeptReplies = 8;

} // namespace

bool HttpReply::serializeSmall(const RestResponse &response, unsigned version, bool keepAlive,
                               std::string &out)
{
    if (!response.file.empty() || response.body.size() > kSmallReplyBytes)
        return false;
    thread_local std::array<KeptReply, kKeptReplies> kept;
    thread_local std::size_t nextKept = 0;
    for (const KeptReply &reply : kept)
        if (reply.matches(response, version, keepAlive)) {
            out.assign(reply.bytes);
            return true;
        }
    try {
        http::message_generator generator = build(RestResponse(response), version, keepAlive);
        out.clear();
        while (!generator.is_done()) {
            boost::beast::error_code error;
            const auto buffers = generator.prepare(error);
            if (error)
                return false;
            const std::size_t size = boost::asio::buffer_size(buffers);
            const std::size_t at = out.size();
            out.resize(at + size);
            boost::asio::buffer_copy(boost::asio::buffer(out.data() + at, size), buffers);
            generator.consume(size);
        }
    } catch (...) {
        return false; // build() answers for itself
    }
    kept[nextKept] = {response.statusCode,  version,       keepAlive,        response.cors,
                      response.contentType, response.body, response.headers, out};
    nextKept = (nextKept + 1) % kKeptReplies;
    return true;
}

http::message_generator HttpReply::build(RestResponse &&response, unsigned version, bool keepAlive)
{
    if (!response.file.empty()) {
        http::file_body::value_type body;
        boost::beast::error_code error;
        if (response.openedFile && response.openedFile->get() >= 0) {
            boost::beast::file file;
            file.native_handle(response.openedFile->release());
            body.reset(std::move(file), error);
        } else {
            body.open(response.file.c_str(), boost::beast::file_mode::scan, error);
        }
        if (!error) {
            http::response<http::file_body> message{http::status::ok, version, std::move(body)};
            setCommonFields(message, response, keepAlive);
            message.prepare_payload();
            return message;
        }
        response = ErrorReply(404, "Recurso não encontrado");
    }
    http::response<http::string_body> message{static_cast<http::status>(response.statusCode),
                                              version, std::move(response.body)};
    // These statuses carry no body on the wire.
    const int code = response.statusCode;
    if (code == 204 || code == 304)
        message.body().clear();
    setCommonFields(message, response, keepAlive);
    message.prepare_payload();
    return message;
}
