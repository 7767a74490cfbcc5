#pragma once

// One fuzz input for the REST API end to end, shared by the fuzzer and the regression tests:
// the first byte picks the WhatsApp state, the rest is a raw HTTP request in which "$TOKEN"
// stands for a valid token. Through the parser, the router, the token check and every event
// (multipart, url-encoded and JSON bodies, token headers). Beyond "no crash": JSON replies are
// valid JSON, no engine operation runs without a valid token, every stored upload stays inside
// the attachments folder, every chat id handed to the engine is a SafeChatId, and no reply names
// a folder of the server.
#include "rest/api/RestApi.h"
#include "rest/api/Router.h"
#include "rest/api/WhatsappLink.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenLoginSettings.h"
#include "rest/http/HttpReply.h"
#include "util/SafeChatId.h"

#include <atomic>
#include <boost/beast/http/parser.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace apicheck {

namespace http = boost::beast::http;
namespace fs = std::filesystem;

// Counts what the events ask of the engine; stored files are checked and removed at once.
struct CountingLink : WhatsappLink
{
    std::atomic<TStatusType> state{Server_Disconnected};
    int operations = 0;
    bool fileOutside = false;
    bool unsafeChatId = false;
    fs::path anexos;

    void sent(const QString &chatId)
    {
        ++operations;
        unsafeChatId = unsafeChatId || !SafeChatId::isSafe(chatId);
    }

    TStatusType status() const override { return state.load(); }
    void autenticarWhatsapp() override { ++operations; }
    void processarListAllContatos() override {}
    void reiniciarAplicacao() override { ++operations; }
    void encerrarTasks() override {}
    QStringList qrcodeAut() const override { return {"data:image/png;base64,\"x\\"}; }
    QStringList listContatos() const override { return {"11|Ana \"A\"", "x", "|", "1|a|b"}; }
    QString meuNumero() const override { return "5511\x01"; }
    void send(const QString &chatId, const QString &) override { sent(chatId); }
    void sendFile(const QString &chatId, const fs::path &file, const QString &) override
    {
        sent(chatId);
        const auto relative = fs::weakly_canonical(file).lexically_relative(anexos);
        fileOutside = relative.empty() || *relative.begin() == "..";
    }
    void sendBase64(const QString &, const QString &chatId, const QString &,
                    const QString &) override
    {
        sent(chatId);
    }
    int portaServidor() const override { return 2023; }
    PairingCodeResult solicitarCodigoPareamento(const QString &) override
    {
        return {.outcome = PairingCodeResult::Outcome::TimedOut};
    }
    std::optional<PageScriptReport> pageScript() const override { return std::nullopt; }
};

struct Harness
{
    Harness()
    {
        root = fs::temp_directory_path() / ("api_fuzz." + std::to_string(::getpid()));
        fs::create_directories(root / "RAdivovAnexos");
        anexos = fs::canonical(root / "RAdivovAnexos");
        link->anexos = anexos;
        TokenLoginSettings settings;
        settings.idUsuario = 77;
        settings.chaveAssinatura = "chave-do-fuzz";
        // Uploads are deleted right away: the fuzzer must not fill the disk.
        AttachmentStore store(anexos, std::chrono::milliseconds(0),
                              [](const fs::path &folder, std::chrono::milliseconds) {
                                  std::error_code ignored;
                                  fs::remove_all(folder, ignored);
                              });
        api = std::make_unique<RestApi>(link, settings, limiter, std::move(store),
                                        [] { return std::int64_t(1'800'000'000); });
        api->install(router);
        router.setErrorReporter([](const std::string &, const TErrorInfo &) {});
        token = api->tokens()->issue();
    }
    ~Harness()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root, anexos;
    std::shared_ptr<CountingLink> link = std::make_shared<CountingLink>();
    FailedLoginLimiter limiter;
    std::unique_ptr<RestApi> api;
    Router router;
    std::string token;
};

inline Harness &harness()
{
    static Harness instance;
    return instance;
}

inline std::string withToken(std::string_view input, const std::string &token)
{
    std::string out;
    for (size_t at; (at = input.find("$TOKEN")) != std::string_view::npos;) {
        out += input.substr(0, at);
        out += token;
        input.remove_prefix(at + 6);
    }
    return out + std::string(input);
}

} // namespace apicheck

// Null when the request behaved; otherwise what went wrong.
inline const char *checkApiRequest(const uint8_t *data, size_t size)
{
    using namespace apicheck;
    if (size == 0)
        return nullptr;
    Harness &h = harness();
    h.link->state = static_cast<TStatusType>(data[0] % TStatusTypeCount);
    const std::string_view raw(reinterpret_cast<const char *>(data) + 1, size - 1);
    const bool tokenGiven = raw.find("$TOKEN") != std::string_view::npos;
    const std::string bytes = withToken(raw, h.token);

    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(1024 * 1024);
    parser.eager(true);
    boost::beast::error_code error;
    boost::asio::const_buffer buffer(bytes.data(), bytes.size());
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

    h.link->operations = 0;
    h.link->fileOutside = false;
    h.link->unsafeChatId = false;
    ClientInfo client{"10.0.0.1", false, false};
    RestResponse response = h.router.dispatch(parser.release(), client);
    h.limiter.clear(); // a locked-out fuzzer would test nothing but the lock
    if (!tokenGiven && h.link->operations > 0)
        return "an engine operation ran without a valid token";
    if (h.link->fileOutside)
        return "an upload was stored outside the attachments folder";
    if (h.link->unsafeChatId)
        return "a chat id that could change a page script reached the engine";
    if (response.body.find(h.root.string()) != std::string::npos ||
        response.body.find(h.anexos.string()) != std::string::npos)
        return "a reply names a server folder";
    if (response.contentType == RestResponse::kJson && !response.body.empty() &&
        !nlohmann::json::accept(response.body))
        return "a JSON reply is not valid JSON";
    auto reply = HttpReply::build(std::move(response), 11, true);
    while (!reply.is_done()) {
        const auto buffers = reply.prepare(error);
        if (error)
            break;
        reply.consume(boost::asio::buffer_size(buffers));
    }
    return nullptr;
}
