// The dashboard pages at the handler level: composition of the templated pages, the generated
// fragments, the hand-over of engine operations to the UI thread, and broken installations.
#include "app/InstallContent.h"
#include "rest/api/PageComposer.h"
#include "rest/api/PageFiles.h"
#include "rest/api/PagesController.h"
#include "rest/api/Router.h"
#include "rest/api/StatusTexts.h"
#include "support/FakeDashboardEngine.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Small templates that show where every marker went; folder names in lower case only, as
// shipped, although the program asks for ".\Assets\js\...".
void writeTemplates(const TestFolder &folder)
{
    folder.write("assets/pages/master.html",
                 "<html><title>{%FormName%}</title>$BODY{%incscripts%}</html>");
    folder.write(
        "assets/pages/main/main.html",
        "<nav>{%LabelMenu%}</nav><svg{%main_corWhatsOn%}></svg><b>{%main_WhatsTitleMenu%}</b>");
    folder.write("assets/pages/main/main_menu.html", "<ul>{%main_menuwhatsLogof%}</ul>");
    folder.write("assets/js/main/Func_main.js", "main();");
    folder.write("assets/pages/AutenticaWhatsapp/AutenticaWhatsapp.html",
                 "<aside>{%dwsidemenu%}</aside>{%meuloginname%}|{%imgUserLogado%}");
    folder.write("assets/pages/AutenticaWhatsapp/AutenticaWhatsapp_menu.html", "<li>menu</li>");
    folder.write("assets/js/AutenticaWhatsapp/Func_AutenticaWhatsap.js", "auth();");
}

class PagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeTemplates(m_folder);
        PagesController::install(m_router, std::make_shared<PagesController>(
                                               m_engine, std::make_shared<DashboardAccess>()));
    }

    RestResponse get(const std::string &path, TRequestType method = TRequestType::rtGet)
    {
        RestRequest request(method, path, {}, {}, {{"Host", "127.0.0.1:2023"}});
        request.setClient({"127.0.0.1", true, false});
        return m_router.dispatch(request);
    }

    void remove(const QString &name) { ASSERT_TRUE(QFile::remove(m_folder.file(name))); }

    TestFolder m_folder;
    std::shared_ptr<FakeDashboardEngine> m_engine = std::make_shared<FakeDashboardEngine>();
    Router m_router;
};

TEST(PageComposerTest, ReplacesMarkersInOrderWithoutRegardToCase)
{
    struct Case
    {
        const char *name;
        QString base, body, scripts;
        std::vector<PageComposer::Item> items;
        QString expected;
    };
    const Case cases[] = {
        {"every body marker, any case", "<$body|$BODY|$Body>", "B", "", {}, "<B|B|B>"},
        {"empty base: the body alone", "", "only {%x%}", "", {{"{%X%}", "x"}}, "only x"},
        {"empty body keeps the marker", "[$body]", "", "", {}, "[$body]"},
        {"empty script block keeps the marker", "a{%incscripts%}", "", "", {}, "a{%incscripts%}"},
        {"scripts in every place", "{%INCSCRIPTS%}.{%incScripts%}", "", "<s>", {}, "<s>.<s>"},
        {"empty item text removes the marker", "a{%m%}b", "", "", {{"{%m%}", ""}}, "ab"},
        {"inserted text meets the later items",
         "$body",
         "{%first%}",
         "",
         {{"{%first%}", "<ul>{%second%}</ul>"}, {"{%second%}", "<li>"}},
         "<ul><li></ul>"},
        {"earlier items are not met again",
         "{%second%}{%first%}",
         "",
         "",
         {{"{%second%}", "2"}, {"{%first%}", "{%second%}"}},
         "2{%second%}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageComposer::compose(c.base, c.body, c.scripts, c.items), c.expected) << c.name;
}

TEST(PageComposerTest, DefaultElementCarriesTypeClassIdAndPlaceholder)
{
    EXPECT_EQ(
        PageComposer::defaultElement("AutenticaWhatsapp_meuloginname", "Usuário"),
        "<input type=\"text\" class=\"form-control item\" id=\"AutenticaWhatsapp_meuloginname\" "
        "placeholder=\"Usuário\">");
    EXPECT_EQ(PageComposer::defaultElement("main_LabelMenu"),
              "<input type=\"text\" class=\"form-control item\" id=\"main_LabelMenu\">");
}

TEST(PageFilesTest, MatchesEveryNamePartWithoutRegardToCase)
{
    TestFolder folder;
    folder.write("assets/Pages/x.HTML", "\xEF\xBB\xBFtext with a byte-order mark");
    folder.write("secret.txt", "outside");
    EXPECT_EQ(PageFiles::read(".\\Assets\\pages\\x.html").value_or("missing"),
              "text with a byte-order mark");
    EXPECT_EQ(PageFiles::read("./ASSETS/PAGES/X.html").value_or("missing"),
              "text with a byte-order mark");
    EXPECT_FALSE(PageFiles::read(".\\assets\\pages\\y.html"));
    EXPECT_FALSE(PageFiles::read(".\\assets\\pages")); // a folder is no file
    EXPECT_FALSE(PageFiles::read(".\\assets\\..\\secret.txt"));
}

TEST_F(PagesTest, HomePageFollowsTheEngineState)
{
    for (int s = 0; s < TStatusTypeCount; ++s) {
        const auto status = static_cast<TStatusType>(s);
        m_engine->status = status;
        const RestResponse reply = get("/main");
        const QString expectedLogout =
            status == Inject_Initialized || status == Inject_Initializing ||
                    status == Server_Connected || status == Server_ConnectedDown
                ? PagesController::menuWhatsLogof()
                : QString();
        const QString green =
            status == Inject_Initialized ? QStringLiteral(" style=\"fill: #00d138;\" ") : QString();
        const QString expected = "<html><title>Home</title><nav><ul>" + expectedLogout +
                                 "</ul></nav><svg" + green + "></svg><b>" +
                                 QString::fromStdString(TextoStatusWhatsapp(status)) +
                                 "</b><script>main();</script></html>";
        EXPECT_EQ(reply.statusCode, 200);
        EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
        EXPECT_EQ(QString::fromStdString(reply.body), expected) << "state " << s;
    }
    // "/" is the home page too.
    EXPECT_EQ(get("/").body, get("/main").body);
    EXPECT_TRUE(m_engine->calls().empty()) << "the home page runs no engine operation";
}

TEST_F(PagesTest, LogoutEntryIsOneLineLinkingTheLogoutPage)
{
    const QString entry = PagesController::menuWhatsLogof();
    EXPECT_FALSE(entry.contains('\n') || entry.contains('\r'));
    EXPECT_TRUE(
        entry.startsWith("<li class=\"nav-item menu-open\">    <a href=\"./whatsapp_logof\" "
                         "class=\"nav-link\">        <svg class=\"nav-icon\" height=\"2em\" "
                         "viewBox=\"0 0 448 512\">            <path d=\""));
    EXPECT_TRUE(entry.endsWith("        </svg>        <p>Whatsapp logout</p>    </a></li>"));
}

TEST_F(PagesTest, MissingPartsOfTheInstallation)
{
    // A missing menu leaves the default element; a missing script leaves its marker.
    remove("assets/pages/main/main_menu.html");
    remove("assets/js/main/Func_main.js");
    m_engine->status = Inject_Initialized;
    const std::string body = get("/main").body;
    EXPECT_NE(
        body.find(
            "<nav><input type=\"text\" class=\"form-control item\" id=\"main_LabelMenu\"></nav>"),
        std::string::npos)
        << body;
    EXPECT_EQ(body.find("Whatsapp logout"), std::string::npos)
        << "the entry lived in the menu file";
    EXPECT_NE(body.find("{%incscripts%}"), std::string::npos);

    // Without its body the page fails with the uncatalogued error; without the base page every
    // page does, the fragments included, before any engine operation.
    remove("assets/pages/main/main.html");
    EXPECT_EQ(get("/main").body, Router::uncataloguedError().body);
    EXPECT_EQ(get("/main").statusCode, 500);
    remove("assets/pages/master.html");
    for (const char *page : {"/autenticar", "/whatsapp_qrcode", "/whatsapp_logof"})
        EXPECT_EQ(get(page).statusCode, 500) << page;
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(PagesTest, AutenticarStartsTheLoginOnTheUiThreadAtEveryVisit)
{
    for (int visit = 0; visit < 2; ++visit) {
        const RestResponse reply = onRequestThread([&] { return get("/autenticar"); });
        EXPECT_EQ(reply.statusCode, 200);
        EXPECT_EQ(reply.body,
                  "<html><title>Autenticar no WhatsApp</title><aside><li>menu</li></aside>"
                  "<input type=\"text\" class=\"form-control item\" "
                  "id=\"AutenticaWhatsapp_meuloginname\" "
                  "placeholder=\"Usuário\">|<input type=\"text\" class=\"form-control item\" "
                  "id=\"AutenticaWhatsapp_imgUserLogado\" placeholder=\"dwcontextrule5\">"
                  "<script>auth();</script></html>");
    }
    const auto calls = m_engine->calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &call : calls) {
        EXPECT_EQ(call.name, "AutenticarWhatsapp");
        EXPECT_TRUE(call.onUiThread);
    }

    // A missing body still fails after the login was asked for; a missing menu leaves the
    // default element of the side menu.
    remove("assets/pages/AutenticaWhatsapp/AutenticaWhatsapp_menu.html");
    EXPECT_NE(get("/autenticar")
                  .body.find("<aside><input type=\"text\" class=\"form-control item\" "
                             "id=\"dwsidemenu_AutenticaWhatsapp\"></aside>"),
              std::string::npos);
    remove("assets/pages/AutenticaWhatsapp/AutenticaWhatsapp.html");
    EXPECT_EQ(get("/autenticar").statusCode, 500);
    EXPECT_EQ(m_engine->calls().size(), 4u);
}

TEST_F(PagesTest, QrCodeFragmentByState)
{
    const QString row = "         <div class=\"row\"> ";
    const QString col = "             <div class=\"col-12\" style=\"text-align: center;\"> ";
    const QString logo = "               <img src=\"./assets/imgs/png/logo500px.png\" alt=\"QrCode "
                         "Autenticação WhatsApp\" style=\"max-height: 600px; width: auto;\">";
    const QString end = "             </div> " + kCrLf + "         </div> " + kCrLf + "  ";

    // Logged in: back to the home page after two seconds.
    m_engine->status = Inject_Initialized;
    m_engine->setQrcode({"data:image/png;base64,AAAA"}); // a late code is not shown
    EXPECT_EQ(QString::fromStdString(get("/whatsapp_qrcode").body),
              " <head> " + kCrLf + "     <meta http-equiv=\"refresh\" content=\"2; URL='./'\" /> " +
                  kCrLf + " </head> " + kCrLf + row + kCrLf + col + kCrLf +
                  "                 <h2 class=\"text-primary\">WhatsApp Autenticado</h2> " + kCrLf +
                  logo + kCrLf + end + kCrLf + "  ");

    // Waiting, no code yet: the state and the logo.
    m_engine->status = Server_Connecting;
    m_engine->setQrcode({});
    EXPECT_EQ(QString::fromStdString(get("/whatsapp_qrcode").body),
              row + kCrLf + col + kCrLf +
                  "                 <h2 class=\"text-primary\">WhatsApp Conectando</h2> " + kCrLf +
                  logo + kCrLf + end);

    // A code: the image whose source is the data URI (each line followed by CR LF).
    m_engine->status = Server_ConnectingReaderCode;
    m_engine->setQrcode({"data:image/png;base64,iVBORw0KGgo="});
    EXPECT_EQ(QString::fromStdString(get("/whatsapp_qrcode").body),
              row + kCrLf + col + kCrLf +
                  "                 <h2 class=\"text-primary\">WhatsApp Lendo QrCode</h2>  " +
                  kCrLf +
                  "               <div class=\"card\"> <img class=\"card-img-top\" "
                  "src=\"data:image/png;base64,iVBORw0KGgo=\r\n\" alt=\"QrCode Autenticação "
                  "WhatsApp\" > </div>" +
                  kCrLf + end);
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(PagesTest, QrCodeFromAHostilePageStaysInsideItsAttribute)
{
    m_engine->status = Server_ConnectingReaderCode;
    m_engine->setQrcode({"data:x\" onerror=\"alert(1)\"><script>alert(2)</script>"});
    const std::string body = get("/whatsapp_qrcode").body;
    EXPECT_EQ(body.find("<script>"), std::string::npos) << body;
    EXPECT_EQ(body.find("\" onerror"), std::string::npos) << body;
    EXPECT_NE(body.find("src=\"data:x&quot; onerror=&quot;alert(1)&quot;&gt;&lt;script&gt;"),
              std::string::npos)
        << body;
}

TEST_F(PagesTest, LogofLogsOutThenDisconnectsOnTheUiThread)
{
    m_engine->status = Inject_Initialized;
    const RestResponse reply = onRequestThread([&] { return get("/whatsapp_logof"); });
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(m_engine->callNames(), (std::vector<std::string>{"Logtout", "Disconnect"}));
    for (const auto &call : m_engine->calls())
        EXPECT_TRUE(call.onUiThread) << call.name;
    const QStringList lines = QString::fromStdString(reply.body).split(kCrLf);
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[1], "     <meta http-equiv=\"refresh\" content=\"2; URL='./'\" /> ");
    EXPECT_EQ(lines[5],
              "                 <h2 class=\"text-primary\">Aguarde desconectando o whatsapp</h2> ");
    EXPECT_TRUE(lines[10].contains("logo500px.png"));
    EXPECT_EQ(lines[13], "  ");
    EXPECT_EQ(lines[14], "  ");

    // A refused disconnect (a shutdown already under way) is the uncatalogued error.
    m_engine->disconnectThrows = true;
    const RestResponse refused = onRequestThread([&] { return get("/whatsapp_logof"); });
    EXPECT_EQ(refused.statusCode, 500);
    EXPECT_EQ(refused.body, Router::uncataloguedError().body);
}

TEST_F(PagesTest, OptionsRendersNothingAndRunsNothing)
{
    for (const char *page : {"/main", "/autenticar", "/whatsapp_qrcode", "/whatsapp_logof"}) {
        const RestResponse reply = get(page, TRequestType::rtOption);
        EXPECT_EQ(reply.statusCode, 200) << page;
        EXPECT_TRUE(reply.body.empty()) << page;
    }
    remove("assets/pages/master.html"); // not even loaded
    EXPECT_EQ(get("/main", TRequestType::rtOption).statusCode, 200);
    EXPECT_TRUE(m_engine->calls().empty());
    // Any other method renders the page, so it needs the base page.
    EXPECT_EQ(get("/whatsapp_logof", TRequestType::rtPost).statusCode, 500);
}

// A page of another origin makes the local browser ask for a page: those that start a login,
// show the QR code or log out refuse it before they do anything; the home page is only read.
TEST_F(PagesTest, OtherOriginsNeitherDriveNorReadTheDashboard)
{
    m_engine->status = Server_ConnectingReaderCode;
    m_engine->setQrcode({QStringLiteral("data:image/png;base64,QR")});
    struct Case
    {
        const char *what;
        std::vector<std::pair<std::string, std::string>> headers;
        bool foreign;
    };
    const Case cases[] = {
        {"no browser headers (curl)", {}, false},
        {"typed into the address bar", {{"Sec-Fetch-Site", "none"}}, false},
        {"the dashboard itself",
         {{"Sec-Fetch-Site", "same-origin"}, {"Referer", "http://127.0.0.1:2023/autenticar"}},
         false},
        {"own Origin", {{"Origin", "http://127.0.0.1:2023"}}, false},
        {"cross-site", {{"Sec-Fetch-Site", "cross-site"}}, true},
        {"same-site, other port", {{"Sec-Fetch-Site", "same-site"}}, true},
        {"foreign Origin", {{"Origin", "http://attacker.example"}}, true},
        {"opaque Origin", {{"Origin", "null"}}, true},
        {"other port in Origin", {{"Origin", "http://127.0.0.1:2024"}}, true},
        {"https Origin of the same host (a proxy ended TLS)",
         {{"Origin", "https://127.0.0.1:2023"}},
         false},
        {"foreign Referer", {{"Referer", "http://127.0.0.2:8080/attack.html"}}, true},
        {"own Origin, foreign Referer",
         {{"Origin", "http://127.0.0.1:2023"}, {"Referer", "http://evil.example/"}},
         true},
    };
    for (const Case &c : cases) {
        for (const char *page : {"/autenticar", "/whatsapp_qrcode", "/whatsapp_logof", "/main"}) {
            const std::string what = std::string(c.what) + " " + page;
            m_engine->status = Server_ConnectingReaderCode;
            auto headers = c.headers;
            headers.emplace_back("Host", "127.0.0.1:2023");
            RestRequest request(TRequestType::rtGet, page, {}, {}, headers);
            request.setClient({"127.0.0.1", true, false});
            const size_t callsBefore = m_engine->calls().size();
            const RestResponse reply = m_router.dispatch(request);
            const bool refused = c.foreign && std::string(page) != "/main";
            EXPECT_EQ(reply.statusCode, refused ? 403 : 200) << what << ": " << reply.body;
            if (refused) {
                EXPECT_EQ(m_engine->calls().size(), callsBefore) << what;
                EXPECT_EQ(reply.body.find("QR"), std::string::npos) << what;
                EXPECT_NE(reply.body.find("outra origem"), std::string::npos) << what;
            }
            // No page is readable by another origin or shown in its frames, refusals neither.
            EXPECT_FALSE(reply.cors) << what;
            const auto has = [&](const char *name, const char *value) {
                return std::find(reply.headers.begin(), reply.headers.end(),
                                 std::pair<std::string, std::string>{name, value}) !=
                       reply.headers.end();
            };
            EXPECT_TRUE(has("X-Frame-Options", "DENY")) << what;
            EXPECT_TRUE(has("Content-Security-Policy", "frame-ancestors 'none'")) << what;
        }
    }
    EXPECT_FALSE(m_engine->calls().empty()) << "the allowed requests did reach the engine";
}

TEST(TextoStatusWhatsappTest, EveryStateHasItsOwnText)
{
    QStringList texts;
    for (int s = 0; s < TStatusTypeCount; ++s)
        texts << QString::fromStdString(TextoStatusWhatsapp(static_cast<TStatusType>(s)));
    EXPECT_EQ(texts.removeDuplicates(), 0);
    EXPECT_EQ(texts.first(), "WhatsApp Autenticado");
    EXPECT_EQ(texts[Server_ConnectingNoPhone], "WhatsApp Conectado no celular");
    EXPECT_EQ(texts.last(), "WhatsApp TimeOut");
}

} // namespace

namespace {

// The templates that ship with the program fill every marker, in every engine state.
TEST(ShippedPagesTest, EveryMarkerIsFilled)
{
    TestFolder folder;
    InstallContent::copyMissing(QStringLiteral(RZ_SOURCE_DIR "/content"), folder.path());
    auto engine = std::make_shared<FakeDashboardEngine>();
    Router router;
    PagesController::install(
        router, std::make_shared<PagesController>(engine, std::make_shared<DashboardAccess>()));
    RestRequest request(TRequestType::rtGet, "/main", {}, {}, {{"Host", "localhost:2023"}});
    request.setClient({"127.0.0.1", true, false});
    RestRequest login(TRequestType::rtGet, "/autenticar", {}, {}, {{"Host", "localhost:2023"}});
    login.setClient({"127.0.0.1", true, false});
    for (int s = 0; s < TStatusTypeCount; ++s) {
        engine->status = static_cast<TStatusType>(s);
        for (const RestRequest *page : {&request, &login}) {
            const RestResponse reply = router.dispatch(*page);
            ASSERT_EQ(reply.statusCode, 200) << page->path() << " " << reply.body;
            for (const char *left : {"{%", "%}", "$body"})
                EXPECT_EQ(reply.body.find(left), std::string::npos)
                    << page->path() << " state " << s << " still holds " << left;
            EXPECT_NE(reply.body.find("<script>"), std::string::npos) << page->path();
        }
    }
    // What the pages and fragments reference is shipped in the static root.
    for (const char *file : {"www/assets/imgs/png/logo500px.png", "www/assets/css/painel.css"})
        EXPECT_TRUE(QFile::exists(folder.file(file))) << file;
}

} // namespace
