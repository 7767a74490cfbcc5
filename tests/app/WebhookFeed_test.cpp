/*
 * Plays a login, an incoming call, an error and a logout into a WebhookFeed and checks the JSON
 * bodies that reach a local receiver through the WebhookService. Delivery is awaited before the
 * bodies are compared, by position, with the calls that caused them.
 */
#include "app/WebhookFeed.h"
#include "model/TReturnIncomingCall.h"
#include "support/TestFolder.h"
#include "support/WebhookReceiver.h"
#include "webhook/WebhookService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(WebhookFeed, EngineEventsBecomeTheDocumentedEventTypes)
{
    // Destruction runs in reverse order, so the feed goes before the service it refers to, and the
    // folder with the database file goes last.
    TestFolder folder;
    WebhookReceiver receiver;
    WebhookService::Options o;
    o.databasePath = folder.file("Webhook.db");
    WebhookTarget t;
    t.section = "Configuracao Webhook";
    t.url = receiver.url();
    t.segredo = "s";
    o.settings.targets = {t};
    WebhookService service(o);
    WebhookFeed feed(service, [] { return QString("5511999990000"); });

    feed.statusChanged(Server_Connecting);
    feed.qrCodeReceived("data:image/png;base64,AAAA");
    feed.qrCodeReceived({}); // the code was cleared: nothing to tell
    feed.statusChanged(Server_Connected);
    feed.connected();
    feed.statusChanged(Inject_Initialized);
    const TReturnIncomingCall call(R"({"result":"5511977776666@c.us"})");
    feed.incomingCall(&call);
    // Null pointers must be tolerated and send nothing.
    feed.incomingCall(nullptr);
    feed.unreadMessages(nullptr);
    feed.engineError("Número inválido", "abc");
    feed.statusChanged(Server_ConnectedDown); // logged out on the phone
    feed.statusChanged(Server_Disconnected);  // not a second logout

    // Twelve calls give ten requests: the cleared code and the two null calls send none, while
    // Server_ConnectedDown sends two, "estado" and then "desconectado".
    const std::vector<std::string> expected = {"estado",       "qrcode",  "estado", "conectado",
                                               "estado",       "chamada", "erro",   "estado",
                                               "desconectado", "estado"};
    ASSERT_TRUE(receiver.waitForCount(expected.size(), std::chrono::seconds(20)));
    // Leaves time for a surplus request to arrive, which the exact count below would then catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), expected.size());
    std::vector<nlohmann::json> bodies;
    for (size_t i = 0; i < requests.size(); ++i) {
        bodies.push_back(nlohmann::json::parse(requests[i].body));
        EXPECT_EQ(bodies[i]["tipo"], expected[i]) << i;
    }
    EXPECT_EQ(bodies[0]["dados"]["status"], int(Server_Connecting));
    EXPECT_EQ(bodies[0]["dados"]["texto"], "Aguarde, Conectando ao Servidor de serviço");
    EXPECT_EQ(bodies[1]["dados"]["qrcode"], "data:image/png;base64,AAAA");
    EXPECT_EQ(bodies[3]["dados"]["numero"], "5511999990000");
    EXPECT_EQ(bodies[5]["dados"]["contato"], "5511977776666@c.us");
    EXPECT_EQ(bodies[6]["dados"]["erro"], "Número inválido");
    EXPECT_EQ(bodies[6]["dados"]["detalhe"], "abc");
    // The logout event carries the status that caused it.
    EXPECT_EQ(bodies[8]["dados"]["status"], int(Server_ConnectedDown));
}
