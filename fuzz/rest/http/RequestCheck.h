#pragma once

// One fuzz input for the REST request path, shared by the fuzzer and the regression tests: raw
// bytes through the HTTP request parser, the router (routes, parameters, multipart, static files)
// and the reply serialiser. Beyond "no crash": a static file answer never points outside the
// root, and every JSON reply and escaped text is valid JSON.
#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"
#include "rest/http/HttpReply.h"
#include "rest/http/RequestBody.h"

#include <boost/beast/http/parser.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace requestcheck {

namespace http = boost::beast::http;
namespace fs = std::filesystem;

struct Guard : RestAuthenticator
{
    std::optional<RestResponse> check(const RestRequest &request) override
    {
        if (request.header("Authorization") == "Bearer x" || request.param("token"))
            return std::nullopt;
        return Router::errorReply(401, "");
    }
};

// The content of the file beside the root, which no request may read.
constexpr const char *kSecret = "segredo fora da pasta publica";

// The secret may come in the request itself; echoed by a route, it would pass for a leak.
inline std::string unechoed(std::string text)
{
    for (auto at = text.find(kSecret); at != std::string::npos; at = text.find(kSecret))
        text.replace(at, std::string_view(kSecret).size(), "(echoed)");
    return text;
}

struct Harness
{
    Harness()
    {
        root = fs::temp_directory_path() / ("request_fuzz." + std::to_string(::getpid()));
        fs::create_directories(root / "www" / "css");
        std::ofstream(root / "www" / "index.html") << "<html></html>";
        std::ofstream(root / "www" / "css" / "a.css") << "a{}";
        std::ofstream(root / "segredo.txt") << kSecret;
        std::error_code ignored;
        fs::create_symlink(root / "segredo.txt", root / "www" / "link", ignored);
        www = fs::canonical(root / "www");
        // Tiny in-memory limits, so bodies of a few bytes already go through spool files.
        bodies = std::make_shared<BodyStore>(root / "spool", 64, 4096);

        router.setStaticRoot(www);
        router.setErrorReporter([](const std::string &, const TErrorInfo &) {});
        router.setAuthenticator(std::make_shared<Guard>());
        router.addRoute("/main", [](const RestRequest &, RestResponse &r) {
            r.contentType = "text/html";
            r.body = "main";
        });
        router.addRoute("/echo", [](const RestRequest &request, RestResponse &r) {
            std::string text;
            for (const auto &p : request.params())
                text += p.name + "=" + p.value + ";" + p.fileName;
            text += request.header("X-A");
            r.body = EnvelopeConteudo(200, MensagemJson(unechoed(text)));
        });
        router.addRoute("/send",
                        [](const RestRequest &request, RestResponse &r) {
                            const RestParam *to = request.param("destinatario");
                            if (!to)
                                throw ApiError(400, "Destinatario não informado");
                            if (to->value == "boom")
                                throw std::runtime_error("boom");
                            r.statusCode = to->value.size() > 3 ? 204 : 200;
                            r.body = MensagemJson(unechoed(to->value));
                        },
                        {true, false});
        router.addRoute("/GetToken", [](const RestRequest &, RestResponse &r) { r.body = "{}"; },
                        {false, true});
    }

    ~Harness()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root, www;
    std::shared_ptr<BodyStore> bodies;
    Router router;
};

inline Harness &harness()
{
    static Harness instance;
    return instance;
}

inline bool isInside(const fs::path &root, const fs::path &file)
{
    const auto relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace requestcheck

// Null when the request path behaved; otherwise what went wrong.
inline const char *checkRequest(const uint8_t *data, size_t size)
{
    using namespace requestcheck;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (!nlohmann::json::accept(MensagemJson(input)))
        return "an escaped text is not valid JSON";

    http::request_parser<RequestBody> parser;
    parser.get().body().store = harness().bodies;
    parser.header_limit(16 * 1024);
    parser.body_limit(1024 * 1024);
    parser.eager(true);
    boost::beast::error_code error;
    boost::asio::const_buffer buffer(data, size);
    while (buffer.size() > 0 && !parser.is_done()) {
        const size_t used = parser.put(buffer, error);
        if (error == http::error::need_more) {
            error = {};
            break;
        }
        if (error || used == 0)
            break;
        buffer += used;
    }
    if (!error && !parser.is_done())
        parser.put_eof(error);
    if (error || !parser.is_done())
        return nullptr;

    auto prepared = harness().router.prepare(parser.release(), ClientInfo{});
    RestResponse response = prepared.reply ? std::move(*prepared.reply) : prepared.deferred();
    prepared = {}; // the request ends: its spool files must go
    std::error_code fsError;
    const fs::path spool = harness().root / "spool";
    if (fs::exists(spool, fsError) && !fs::is_empty(spool, fsError))
        return "a spool file outlived its request";
    if (!response.file.empty() && !isInside(harness().www, fs::weakly_canonical(response.file)))
        return "a static file outside the root was served";
    // Small files come back read, as the body.
    if (response.body.find(kSecret) != std::string::npos)
        return "a file outside the root was served";
    if (response.file.empty() && response.contentType == RestResponse::kJson &&
        !nlohmann::json::accept(response.body))
        return "a JSON reply is not valid JSON";

    // The server sends small replies as bytes kept per thread: they must be the generator's.
    std::string small;
    const bool isSmall = HttpReply::serializeSmall(response, 11, true, small);
    auto reply = HttpReply::build(std::move(response), 11, true);
    std::string generated;
    while (!reply.is_done()) {
        const auto buffers = reply.prepare(error);
        if (error)
            break;
        const std::size_t size = boost::asio::buffer_size(buffers);
        if (isSmall) {
            const std::size_t at = generated.size();
            generated.resize(at + size);
            boost::asio::buffer_copy(boost::asio::buffer(generated.data() + at, size), buffers);
        }
        reply.consume(size);
    }
    if (isSmall && !error && small != generated)
        return "a small reply's bytes differ from the generator's";
    return nullptr;
}
