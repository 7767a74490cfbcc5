// The road of one message over REST: token, WhatsApp login, QR code, then send with a text and
// with a file, through the real host, the main controller and headless Chromium to the offline
// WhatsApp Web simulator.
#include "app/MainController.h"
#include "engine/EngineTestSupport.h"
#include "engine/RAdivov.h"
#include "model/TResultQRCodeClass.h"
#include "rest/MainControllerLink.h"
#include "rest/api/RestApi.h"
#include "rest/api/RestServer.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenLoginSettings.h"
#include "support/HttpTestClient.h"
#include "support/PumpedRequest.h"
#include "support/TcpTestHost.h"
#include "support/TestConstants.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine_test;

namespace {

HttpTestClient::Response request(const std::string &method, const std::string &target, int port,
                                 const std::string &body = {}, const std::string &headers = {})
{
    return pumpedRequest(port, method, target, body, headers);
}

} // namespace

TEST(RestRoadChromiumTest, TokenLoginThenTextAndFileReachThePage)
{
    if (!Environment::get().started())
        GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
    PageSimulator &sim = Environment::get().simulator();
    Environment::get().clearProfile();
    TResultQRCodeClass::ClearLastQrCode();
    sim.setQrRefreshMs(3000);
    Environment::get().folder().write("RAdivovAnexos/.keep", "");

    MainController controller(std::make_unique<TcpTestHost>());
    controller.Inject1().Config().AutoDelay = 0;
    FailedLoginLimiter limiter;
    RestApi api(std::make_shared<MainControllerLink>(controller), TokenLoginSettings::load(),
                limiter,
                AttachmentStore(Environment::get().folder().file("RAdivovAnexos").toStdString()));
    RestServer server;
    api.install(server.router());
    server.start(ServerHostSettings{0, false, {}, {}, {}});
    const int port = server.port();

    const auto login = request("POST", "/GetToken", port, "usuario=MVFFG&senha=Mwp1406937",
                               "Content-Type: application/x-www-form-urlencoded\r\n");
    ASSERT_EQ(login.result_int(), 200) << login.body();
    const std::string bearer = "Authorization: Bearer " +
                               nlohmann::json::parse(login.body()).at("token").get<std::string>() +
                               "\r\n";

    const auto start = request("POST", "/wautentication", port, {}, bearer);
    ASSERT_EQ(start.result_int(), 200);
    EXPECT_NE(start.body().find("Autenticação solicitada com sucesso"), std::string::npos);
    std::string qr;
    ASSERT_TRUE(waitUntil(
        [&] {
            qr = request("GET", "/wqrcode", port, {}, bearer).body();
            return qr.find("\"qrCode\":\"data:image/png;base64,") != std::string::npos;
        },
        kLongWait))
        << qr;
    ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }, kLongWait)) << "no code to scan";
    ASSERT_TRUE(
        waitUntil([&] { return controller.Inject1().Status() == Inject_Initialized; }, kLongWait));
    EXPECT_NE(request("GET", "/wqrcode", port, {}, bearer).body().find("WhatsApp Autenticado"),
              std::string::npos);

    sim.clearCalls();
    const auto text = request("POST", "/send", port,
                              "destinatario=%2011911110001%20&mensagem=Ol%C3%A1%2C%20%E2%9C%93%F0%"
                              "9F%98%80%20C%3A%5Creports",
                              bearer + "Content-Type: application/x-www-form-urlencoded\r\n");
    ASSERT_EQ(text.result_int(), 200) << text.body();
    ASSERT_TRUE(sim.waitFor([&] { return !sim.calls("sendMessageToID").empty(); }, kLongWait));
    EXPECT_EQ(sim.calls("sendMessageToID")[0].args,
              QJsonArray({"5511911110001@c.us", QString::fromUtf8("Olá, ✓😀 C:\\reports")}));

    const std::string boundary = "----b";
    const std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x07');
    const std::string form =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"destinatario\"\r\n\r\n"
        "11911110001\r\n--" +
        boundary + "\r\nContent-Disposition: form-data; name=\"mensagem\"\r\n\r\nlegenda\r\n--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"arquivo\"; "
        "filename=\"C:\\fotos\\foto.png\"\r\nContent-Type: image/png\r\n\r\n" +
        file + "\r\n--" + boundary + "--\r\n";
    const auto upload =
        request("POST", "/send", port, form,
                bearer + "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n");
    ASSERT_EQ(upload.result_int(), 200) << upload.body();
    ASSERT_TRUE(sim.waitFor([&] { return !sim.calls("sendImage").empty(); }, kLongWait));
    const QByteArray bytes = QByteArray::fromStdString(file);
    EXPECT_EQ(sim.calls("sendImage")[0].args,
              QJsonArray({"data:image/png;base64," + QString::fromLatin1(bytes.toBase64()),
                          "5511911110001@c.us", "foto.png", "legenda"}));

    server.stop();
    controller.FinalizarAplicacao();
    EXPECT_EQ(controller.Inject1().Status(), Inject_Destroy);
}
