#include "rest/HttpReply.h"

#include "rest/Router.h"

#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/string_body.hpp>

namespace http = boost::beast::http;

namespace {

template <class Body>
void setCommonFields(http::response<Body> &message, const RestResponse &response, bool keepAlive)
{
    // set() replaces a field of the same name, so of two headers with one name the later one
    // remains.
    for (const auto &[name, value] : response.headers)
        message.set(name, value);
    // Set last so no handler header can replace them.
    message.set(http::field::content_type, response.contentType);
    message.set(http::field::access_control_allow_origin, HttpReply::kAllowOrigin);
    message.set(http::field::access_control_allow_headers, HttpReply::kAllowHeaders);
    message.keep_alive(keepAlive);
}

} // namespace

http::message_generator HttpReply::build(RestResponse &&response, unsigned version, bool keepAlive)
{
    if (!response.file.empty()) {
        http::file_body::value_type body;
        boost::beast::error_code error;
        if (response.openedFile && response.openedFile->get() >= 0) {
            boost::beast::file file;
            // release() passes ownership to the Beast file, so the descriptor is not closed twice.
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
        // A file that cannot be opened becomes an ordinary error reply, built by the string path
        // below.
        response = Router::errorReply(404, "Recurso não encontrado");
    }
    http::response<http::string_body> message{static_cast<http::status>(response.statusCode),
                                              version, std::move(response.body)};
    // These statuses carry no body on the wire.
    const int code = response.statusCode;
    if (code == 204 || code == 304)
        message.body().clear();
    setCommonFields(message, response, keepAlive);
    // Comes last because it derives the length field from the final body, after any clearing.
    message.prepare_payload();
    return message;
}
