#include "app/TVexException.h"
#include "rest/ErrorBody.h"
#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"
#include "support/TestFolder.h"

#include <QDir>
#include <boost/beast/http/verb.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace http = boost::beast::http;
namespace fs = std::filesystem;

namespace {

HttpRequest makeRequest(const std::string &method, const std::string &target,
                        const std::string &body = {}, const std::string &contentType = {})
{
    HttpRequest request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    if (!contentType.empty())
        request.set(http::field::content_type, contentType);
    request.body() = body;
    request.prepare_payload();
    return request;
}

class Authenticator : public RestAuthenticator
{
public:
    std::optional<RestResponse> check(const RestRequest &request) override
    {
        ++calls;
        if (request.header("Authorization") == "Bearer ok")
            return std::nullopt;
        RestResponse refusal;
        refusal.statusCode = 401;
        refusal.body = "HTTP/1.1 401 Unauthorized";
        return refusal;
    }
    int calls = 0;
};

} // namespace

TEST(Router, RootIsServedAsTheDefaultPage)
{
    Router router;
    router.addRoute("/main", [](const RestRequest &, RestResponse &r) { r.body = "main"; });
    EXPECT_EQ(router.dispatch(makeRequest("GET", "/")).body, "main");
    router.setDefaultUrl("/other");
    router.addRoute("/other", [](const RestRequest &, RestResponse &r) { r.body = "other"; });
    EXPECT_EQ(router.dispatch(makeRequest("GET", "/")).body, "other");
}

TEST(Router, UnknownAddressAnswers404Envelope)
{
    Router router;
    for (const char *method : {"GET", "POST", "DELETE"}) {
        const auto response = router.dispatch(makeRequest(method, "/nada?x=1"));
        EXPECT_EQ(response.statusCode, 404) << method;
        EXPECT_EQ(response.body, errorBody(404, "Recurso não encontrado"));
        EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    }
    // Matching is exact: case and a trailing slash matter unless the route says otherwise.
    router.addRoute("/send", [](const RestRequest &, RestResponse &) {});
    EXPECT_EQ(router.dispatch(makeRequest("POST", "/Send")).statusCode, 404);
    EXPECT_EQ(router.dispatch(makeRequest("POST", "/send/")).statusCode, 404);
    router.addRoute("/GetToken", [](const RestRequest &, RestResponse &) {}, {false, true});
    EXPECT_EQ(router.dispatch(makeRequest("POST", "/gettoken")).statusCode, 200);
}

TEST(Router, HandlerErrorsAreMappedInOnePlace)
{
    Router router;
    std::vector<std::string> reported;
    router.setErrorReporter([&](const std::string &where, const TErrorInfo &error) {
        reported.push_back(where + ": " + error.message.toStdString());
    });
    router.addRoute("/refuse", [](const RestRequest &, RestResponse &) {
        throw ApiError(405, "Este recurso só aceita method [POST]");
    });
    router.addRoute("/crash", [](const RestRequest &, RestResponse &) {
        throw std::runtime_error("segredo interno: senha=123");
    });
    router.addRoute("/disk", [](const RestRequest &, RestResponse &) {
        throw ApiError(500, "não foi possível gravar o anexo: No space left on device")
            .logging("cannot write /srv/gateway/RAdivovAnexos/a.txt");
    });
    router.addRoute("/crash-int", [](const RestRequest &, RestResponse &) { throw 42; });
    router.addRoute("/bad-status", [](const RestRequest &, RestResponse &r) { r.statusCode = 42; });

    auto refused = router.dispatch(makeRequest("GET", "/refuse"));
    EXPECT_EQ(refused.statusCode, 405);
    EXPECT_EQ(refused.body, errorBody(405, "Este recurso só aceita method [POST]"));

    const std::string uncatalogued = errorBody(500, "Erro não catalogado");
    for (const char *path : {"/crash?token=abc", "/crash-int", "/bad-status"}) {
        const auto response = router.dispatch(makeRequest("GET", path));
        EXPECT_EQ(response.statusCode, 500) << path;
        EXPECT_EQ(response.body, uncatalogued) << path;
    }
    ASSERT_EQ(reported.size(), 3u);
    // The reason is told to the error reporter only, without the query string.
    EXPECT_EQ(reported[0], "GET /crash: segredo interno: senha=123");

    // A refusal with a detail for the log: the client reads the refusal, the log the detail.
    reported.clear();
    const auto disk = router.dispatch(makeRequest("POST", "/disk"));
    EXPECT_EQ(disk.statusCode, 500);
    EXPECT_EQ(disk.body,
              errorBody(500, "não foi possível gravar o anexo: No space left on device"));
    EXPECT_EQ(reported, std::vector<std::string>{
                            "POST /disk: cannot write /srv/gateway/RAdivovAnexos/a.txt"});
}

TEST(Router, EveryRoutedMethodButOptionsReachesTheHandler)
{
    Router router;
    std::vector<TRequestType> seen;
    router.addRoute("/ev", [&](const RestRequest &request, RestResponse &) {
        seen.push_back(request.method());
    });
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        EXPECT_EQ(router.dispatch(makeRequest(method, "/ev")).statusCode, 200) << method;
    EXPECT_EQ(seen, (std::vector<TRequestType>{TRequestType::rtGet, TRequestType::rtPost,
                                               TRequestType::rtPut, TRequestType::rtPatch,
                                               TRequestType::rtDelete}));
    for (const char *method : {"HEAD", "TRACE", "PROPFIND"}) {
        const auto response = router.dispatch(makeRequest(method, "/ev"));
        EXPECT_EQ(response.statusCode, 405) << method;
        EXPECT_EQ(response.body, errorBody(405, "Método HTTP não suportado"));
    }
    EXPECT_EQ(seen.size(), 5u);
}

// A preflight asks, it does nothing: the router answers it and never runs the route's handler,
// also on a token route without a token.
TEST(Router, PreflightNeverRunsTheHandler)
{
    Router router;
    int handled = 0;
    const auto handler = [&](const RestRequest &, RestResponse &r) {
        ++handled;
        r.body = "worked";
    };
    RouteOptions token{.needsToken = true};
    RouteOptions declared;
    declared.preflight = std::make_shared<const RestHandler>(
        [](const RestRequest &, RestResponse &r) { r.body = "preflight"; });
    RouteOptions refused;
    refused.preflight = RouteOptions::refusedPreflight("Sem OPTIONS");
    router.addRoute("/plain", handler);
    router.addRoute("/token", handler, token);
    router.addRoute("/declared", handler, declared);
    router.addRoute("/refused", handler, refused);
    struct Case
    {
        const char *path;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/plain", 200, ""},
        {"/token", 200, ""},
        {"/declared", 200, "preflight"},
        {"/refused", 405, errorBody(405, "Sem OPTIONS")},
    };
    for (const Case &c : cases) {
        const auto reply = router.dispatch(makeRequest("OPTIONS", c.path));
        EXPECT_EQ(reply.statusCode, c.status) << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(router.dispatch(makeRequest("GET", "/declared")).body, "worked");
}

TEST(Router, ParametersFromQueryFormAndMultipart)
{
    Router router;
    RestRequest last(TRequestType::rtGet, "/");
    router.addRoute("/p", [&](const RestRequest &request, RestResponse &) { last = request; });

    router.dispatch(makeRequest("POST", "/p?ddi=55&nome=Jo%C3%A3o+Silva&vazio&x=%zz",
                                "mensagem=ol%C3%A1+mundo&a%26b=1%3D2",
                                "application/x-www-form-urlencoded; charset=UTF-8"));
    ASSERT_NE(last.param("nome"), nullptr);
    EXPECT_EQ(last.param("nome")->value, "João Silva");
    EXPECT_EQ(last.param("vazio")->value, "");
    EXPECT_EQ(last.param("x")->value, "%zz");
    EXPECT_EQ(last.param("mensagem")->value, "olá mundo");
    EXPECT_EQ(last.param("a&b")->value, "1=2");
    EXPECT_EQ(last.param("ausente"), nullptr);
    EXPECT_EQ(last.path(), "/p");

    const std::string file("linha1\r\n--quase\r\n\0binário", 26);
    const std::string body = "preamble\r\n--XyZ\r\n"
                             "Content-Disposition: form-data; name=\"destinatario\"\r\n\r\n"
                             "11999\r\n--XyZ\r\n"
                             "Content-Disposition: form-data; name=\"arquivo\"; "
                             "filename=\"C:\\pasta\\foto; 1.png\"\r\n"
                             "Content-Type: image/png\r\n\r\n" +
                             file + "\r\n--XyZ--\r\nepilogue";
    router.dispatch(makeRequest("POST", "/p", body, "multipart/form-data; boundary=\"XyZ\""));
    ASSERT_NE(last.param("destinatario"), nullptr);
    EXPECT_EQ(last.param("destinatario")->value, "11999");
    EXPECT_FALSE(last.param("destinatario")->isFile);
    const RestParam *arquivo = last.param("arquivo");
    ASSERT_NE(arquivo, nullptr);
    EXPECT_TRUE(arquivo->isFile);
    EXPECT_EQ(arquivo->fileName, "C:\\pasta\\foto; 1.png");
    EXPECT_EQ(arquivo->contentType, "image/png");
    EXPECT_EQ(arquivo->value, file);
    EXPECT_EQ(last.body(), body); // the raw body stays available

    for (const std::string &broken :
         {std::string("--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsem fim"),
          std::string("nenhum delimitador"), std::string("--XyZ\r\nsem linha em branco")}) {
        const auto response =
            router.dispatch(makeRequest("POST", "/p", broken, "multipart/form-data; boundary=XyZ"));
        EXPECT_EQ(response.statusCode, 400) << broken;
        EXPECT_EQ(response.body, errorBody(400, "Formulário multipart malformado"));
    }
}

TEST(Router, GuardedRoutesPassTheAuthenticatorFirst)
{
    Router router;
    int handled = 0;
    router.addRoute("/send", [&](const RestRequest &, RestResponse &) { ++handled; },
                    {true, false});
    router.addRoute("/main", [&](const RestRequest &, RestResponse &) { ++handled; });

    // No authenticator installed yet: a guarded route is closed, not open.
    auto response = router.dispatch(makeRequest("POST", "/send"));
    EXPECT_EQ(response.statusCode, 401);
    EXPECT_EQ(handled, 0);

    auto authenticator = std::make_shared<Authenticator>();
    router.setAuthenticator(authenticator);
    response = router.dispatch(makeRequest("POST", "/send"));
    EXPECT_EQ(response.statusCode, 401);
    EXPECT_EQ(response.body, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(handled, 0);

    auto authorised = makeRequest("POST", "/send");
    authorised.set(http::field::authorization, "Bearer ok");
    EXPECT_EQ(router.dispatch(std::move(authorised)).statusCode, 200);
    EXPECT_EQ(handled, 1);

    EXPECT_EQ(router.dispatch(makeRequest("GET", "/main")).statusCode, 200);
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(authenticator->calls, 2); // pages are not guarded
}

class StaticRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("Config.ini", "[Configuracao Server]\n");
        folder.write("segredo.txt", "fora");
        folder.write("www/index.html", "<html></html>");
        folder.write("www/css/site.css", "body{}");
        folder.write("www/img/Logo.PNG", "png");
        folder.write("www/.oculto", "segredo");
        folder.write("www/css/.git/config", "segredo");
        fs::create_symlink(folder.file("segredo.txt").toStdString(),
                           folder.file("www/link.txt").toStdString());
        fs::create_directory_symlink(folder.path().toStdString(),
                                     folder.file("www/pasta").toStdString());
        fs::create_symlink("css/site.css", folder.file("www/interno.css").toStdString());
        router.setStaticRoot(folder.file("www").toStdString());
    }

    TestFolder folder;
    Router router;
};

TEST_F(StaticRoot, FilesUnderTheRootAreServedWithTheirType)
{
    struct Case
    {
        const char *target;
        const char *file;
        const char *type;
    };
    const Case cases[] = {
        {"/css/site.css", "www/css/site.css", "text/css; charset=utf-8"},
        {"/index.html?v=2", "www/index.html", "text/html; charset=utf-8"},
        {"/img/Logo.PNG", "www/img/Logo.PNG", "image/png"},
        {"/css/../css/./site.css", "www/css/site.css", "text/css; charset=utf-8"},
        {"/%63ss/site.css", "www/css/site.css", "text/css; charset=utf-8"},
        {"/interno.css", "www/interno.css", "text/css; charset=utf-8"}, // link inside the root
    };
    for (const auto &c : cases) {
        const auto response = router.dispatch(makeRequest("GET", c.target));
        EXPECT_EQ(response.statusCode, 200) << c.target;
        // Small files are answered from memory.
        EXPECT_EQ(response.body, folder.read(c.file).toStdString()) << c.target;
        EXPECT_TRUE(response.file.empty()) << c.target;
        EXPECT_EQ(response.contentType, c.type) << c.target;
    }
    // A larger one is streamed from the file opened where it was checked.
    const fs::path www = fs::canonical(folder.file("www").toStdString());
    folder.write("www/grande.js", QByteArray(Router::kInlineFileBytes + 1, 'x'));
    const auto large = router.dispatch(makeRequest("GET", "/grande.js"));
    EXPECT_EQ(large.statusCode, 200);
    EXPECT_EQ(large.file, www / "grande.js");
    ASSERT_TRUE(large.openedFile);
    EXPECT_EQ(::lseek(large.openedFile->get(), 0, SEEK_CUR), 0);
    EXPECT_TRUE(large.body.empty());
}

// The root folder is held open between requests: one that appears, or is replaced, while the
// server runs is served within about a second, and so is a file that changed.
TEST_F(StaticRoot, ARootFolderCreatedOrReplacedLaterIsServed)
{
    using namespace std::chrono_literals;
    const auto served = [&](const char *target, int status) {
        for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(50ms))
            if (router.dispatch(makeRequest("GET", target)).statusCode == status)
                return true;
        return false;
    };
    const fs::path www = folder.file("www").toStdString();
    ASSERT_TRUE(served("/index.html", 200));
    fs::rename(www, folder.file("www-old").toStdString());
    folder.write("www/novo.html", "<p>novo</p>");
    EXPECT_TRUE(served("/novo.html", 200));
    EXPECT_EQ(router.dispatch(makeRequest("GET", "/index.html")).statusCode, 404);

    // Small files are kept in memory with the open folder: a changed file too is served
    // within about a second.
    folder.write("www/novo.html", "<p>mudou</p>");
    bool changed = false;
    for (int i = 0; i < 100 && !changed; ++i, std::this_thread::sleep_for(50ms))
        changed = router.dispatch(makeRequest("GET", "/novo.html")).body == "<p>mudou</p>";
    EXPECT_TRUE(changed);

    Router late;
    late.setStaticRoot(folder.file("tarde").toStdString());
    EXPECT_EQ(late.dispatch(makeRequest("GET", "/a.txt")).statusCode, 404);
    folder.write("tarde/a.txt", "a");
    EXPECT_EQ(late.dispatch(makeRequest("GET", "/a.txt")).statusCode, 200);
}

TEST_F(StaticRoot, PathsOutsideTheRootAreRefused)
{
    const std::string forbidden = errorBody(403, "Acesso negado: o caminho sai da pasta de "
                                                 "arquivos públicos");
    for (const char *target :
         {"/../segredo.txt", "/css/../../segredo.txt", "/%2e%2e/segredo.txt", "/..%2fsegredo.txt",
          "/..\\segredo.txt", "/css/%2E%2E/%2E%2E/Config.ini", "/../nao-existe.txt", "/link.txt",
          "/pasta/segredo.txt"}) {
        const auto response = router.dispatch(makeRequest("GET", target));
        EXPECT_EQ(response.statusCode, 403) << target;
        EXPECT_EQ(response.body, forbidden) << target;
        EXPECT_TRUE(response.file.empty()) << target;
    }
    // Hidden names are not served either, however they are spelled.
    for (const char *target : {"/nao-existe.css", "/css", "/", "/index.html%00.css", "/.oculto",
                               "/css/.git/config", "/%2eoculto", "/css/../.oculto"}) {
        const auto response = router.dispatch(makeRequest("GET", target));
        EXPECT_EQ(response.statusCode, 404) << target;
        EXPECT_TRUE(response.file.empty()) << target;
    }
    // Only GET reads files.
    EXPECT_EQ(router.dispatch(makeRequest("POST", "/index.html")).statusCode, 404);
}

TEST(Router, UncaughtErrorsAreWrittenToTheErrorLog)
{
    TestFolder folder;
    Router router;
    router.addRoute("/crash", [](const RestRequest &, RestResponse &) {
        throw std::logic_error("falha do manipulador");
    });
    EXPECT_EQ(router.dispatch(makeRequest("GET", "/crash?token=abc")).statusCode, 500);
    const QDir logs(folder.file("LogsErro"));
    const QStringList files = logs.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray record = folder.read("LogsErro/" + files.first());
    EXPECT_TRUE(record.contains("falha do manipulador"));
    EXPECT_TRUE(record.contains("TDmServer"));
    EXPECT_FALSE(record.contains("token=abc"));
}

// Anyone who reaches the port can make a handler fail again and again: the log gets the first
// record, the rest is counted.
TEST(Router, AFloodOfTheSameErrorWritesOneRecord)
{
    TestFolder folder;
    Router router;
    router.addRoute("/crash", [](const RestRequest &, RestResponse &) {
        throw std::logic_error("falha repetida");
    });
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(router.dispatch(makeRequest("GET", "/crash")).statusCode, 500);
    const QDir logs(folder.file("LogsErro"));
    const auto logText = [&] {
        QByteArray text;
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name))
            text += folder.read("LogsErro/" + name);
        return text;
    };
    EXPECT_EQ(logText().count("Dados do Erro:"), 1);
    // At the program's end the open count is written.
    TVexException::instance().closeRepeats();
    EXPECT_TRUE(logText().contains(": 499 vez(es) mais entre ")) << logText().toStdString();
}
