// The shipped page script end to end, through the real host, the main controller and headless
// Chromium to the simulator of WhatsApp Web's internals: a binding the page lacks is named by
// /health and turns the function that needs it into an engine error while the rest works on;
// the pairing-code login links the account without a QR code.
#include "app/MainController.h"
#include "engine/EngineTestSupport.h"
#include "engine/RAdivov.h"
#include "model/TResultQRCodeClass.h"
#include "rest/MainControllerLink.h"
#include "rest/api/HealthController.h"
#include "rest/api/RestApi.h"
#include "rest/api/RestServer.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenLoginSettings.h"
#include "support/HttpTestClient.h"
#include "support/PumpedRequest.h"
#include "support/TcpTestHost.h"
#include "support/TestConstants.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine_test;

namespace {

// Each test gets its own controller, REST server and login, while the browser environment and its
// page simulator are reached through one shared Environment. A test sends HTTP requests to the
// server, whose handlers reach the controller through a MainControllerLink, and then checks the
// outcome from three sides: the controller's status, the calls the simulator recorded and the
// error log on disk. Effects in the page may come after the HTTP reply, so the tests poll for them
// with a long limit.
constexpr const char *kRoadForm = "Content-Type: application/x-www-form-urlencoded\r\n";

// The gateway's REST side with /health, on a free port of its own, for one test.
class PageScriptRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Environment::get().started())
            GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
        // The environment outlives a single test, so leftovers of an earlier login are cleared
        // before the new controller is built.
        Environment::get().clearProfile();
        TResultQRCodeClass::ClearLastQrCode();
        sim().setQrRefreshMs(3000);
        Environment::get().folder().write("RAdivovAnexos/.keep", "");
        m_controller = std::make_unique<MainController>(std::make_unique<TcpTestHost>());
        m_controller->Inject1().Config().AutoDelay = 0;
        auto link = std::make_shared<MainControllerLink>(*m_controller);
        m_api = std::make_unique<RestApi>(
            link, TokenLoginSettings::load(), m_limiter,
            AttachmentStore(Environment::get().folder().file("RAdivovAnexos").toStdString()));
        m_api->install(m_server.router());
        // Both callbacks run per health request, so they report the current state; the second
        // holds its own share of the link.
        HealthController::install(
            m_server.router(), [this] { return m_controller->Inject1().Status(); },
            [link] { return link->pageScript(); });
        // Port 0 lets the system pick a free one, so request() must ask the server for the port
        // once it has started.
        m_server.start(ServerHostSettings{0, false, {}, {}, {}});
        const auto login =
            request("POST", "/GetToken", "usuario=MVFFG&senha=Mwp1406937", kRoadForm);
        ASSERT_EQ(login.result_int(), 200) << login.body();
        // The stored header ends in CRLF, so a test can append another header line directly, as in
        // m_bearer + kRoadForm.
        m_bearer = "Authorization: Bearer " +
                   nlohmann::json::parse(login.body()).at("token").get<std::string>() + "\r\n";
    }

    // GoogleTest calls this even when SetUp skipped, and then m_controller is still null. The
    // server stops first, so that no handler uses the controller while it shuts down.
    void TearDown() override
    {
        m_server.stop();
        if (m_controller)
            m_controller->FinalizarAplicacao();
    }

    static PageSimulator &sim() { return Environment::get().simulator(); }

    HttpTestClient::Response request(const std::string &method, const std::string &target,
                                     const std::string &body = {}, const std::string &headers = {})
    {
        return pumpedRequest(m_server.port(), method, target, body, headers);
    }

    bool loggedIn()
    {
        return waitUntil([&] { return m_controller->Inject1().Status() == Inject_Initialized; },
                         kLongWait);
    }

    // scan() is retried until it succeeds, because the page may not show a code yet. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void scanLogin()
    {
        ASSERT_EQ(request("POST", "/wautentication", {}, m_bearer).result_int(), 200);
        ASSERT_TRUE(sim().waitFor([&] { return sim().scan(); }, kLongWait)) << "no code to scan";
        ASSERT_TRUE(loggedIn());
    }

    // Reads every file directly in the folder afresh on each call, so it can be polled; a folder
    // that does not exist yet gives an empty text.
    QString errorLog() const
    {
        QString text;
        QDirIterator logs(Environment::get().folder().file("LogsErro"), QDir::Files);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // Destruction runs in reverse order: m_server, whose routes capture this fixture, goes before
    // m_api and m_controller.
    FailedLoginLimiter m_limiter;
    std::unique_ptr<MainController> m_controller;
    std::unique_ptr<RestApi> m_api;
    RestServer m_server;
    std::string m_bearer;
};

} // namespace

TEST_F(PageScriptRoad, AMissingBindingIsNamedByHealthAndEndsOnlyItsFunction)
{
    sim().removeBinding(QStringLiteral("WAWebSendTextMsgChatAction"));
    scanLogin();

    nlohmann::json health;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Parsing without exceptions turns a bad body into a discarded value, for which
            // contains() is false, so the wait simply goes on.
            health = nlohmann::json::parse(request("GET", "/health").body(), nullptr, false);
            return health.contains("pageScript");
        },
        kLongWait))
        << health.dump();
    // The report names the page function that cannot work, not the binding that was removed.
    EXPECT_EQ(health["pageScript"]["missing"], nlohmann::json::array({"SendText"}));
    EXPECT_FALSE(health["pageScript"]["version"].get<std::string>().empty());

    // Forgets earlier calls, so the emptiness check below speaks only of this send.
    sim().clearCalls();
    const auto text =
        request("POST", "/send", "destinatario=11911110001&mensagem=oi", m_bearer + kRoadForm);
    // The 200 comes although the send fails later in the page; only the log shows that failure.
    ASSERT_EQ(text.result_int(), 200) << text.body();
    // The page answers its failure; the gateway files it as an engine error, never as data.
    ASSERT_TRUE(waitUntil([&] { return errorLog().contains("sendMessageToID"); }, kLongWait))
        << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains("SendText")) << errorLog().toStdString();
    EXPECT_TRUE(sim().calls("sendMessageToID").empty());

    // Nothing else broke: still logged in, and a send that needs other bindings arrives.
    EXPECT_EQ(m_controller->Inject1().Status(), Inject_Initialized);
    const auto picture = request("POST", "/sendBase64",
                                 R"({"destinatario":"11911110001",)"
                                 R"("base64":"iVBORw0KGgo=","mensagem":"legenda"})",
                                 m_bearer + "Content-Type: application/json\r\n");
    ASSERT_EQ(picture.result_int(), 200) << picture.body();
    EXPECT_TRUE(sim().waitFor([&] { return !sim().calls("sendImage").empty(); }, kLongWait));
    EXPECT_EQ(request("GET", "/health").result_int(), 200);
}

TEST_F(PageScriptRoad, PairingCodeLinksTheAccountWithoutAQrCode)
{
    const auto asked =
        request("POST", "/wpairingcode", "numero=5511912345678", m_bearer + kRoadForm);
    ASSERT_EQ(asked.result_int(), 200) << asked.body();
    // The reply is searched as text, so the check does not depend on which member carries the
    // code.
    const auto reply = nlohmann::json::parse(asked.body(), nullptr, false);
    const std::string code = reply.dump();
    ASSERT_TRUE(sim().waitFor([&] { return !sim().pairingCode().isEmpty(); }, kLongWait));
    const QString asByPage = sim().pairingCode();
    EXPECT_EQ(asByPage.size(), 8);
    EXPECT_NE(code.find(asByPage.toStdString()), std::string::npos) << code;

    // No scan() takes place in this test: entering the code alone must bring the status to logged
    // in.
    ASSERT_TRUE(sim().pair(asByPage));
    ASSERT_TRUE(loggedIn());
    EXPECT_NE(request("GET", "/wqrcode", {}, m_bearer).body().find("WhatsApp Autenticado"),
              std::string::npos);
}
