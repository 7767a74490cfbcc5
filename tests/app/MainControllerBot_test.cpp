// The main controller's chat bot: created with the settings of "Configuracao Bot", fed with the
// unread chat lists, and the interaction handler that ends a new conversation on a number.

#include "app/MainController.h"

#include "bot/TBotSettings.h"
#include "engine/EngineTestSupport.h"
#include "model/TChatList.h"
#include "support/QStringPrinter.h"
#include "support/TcpTestHost.h"
#include "support/TestFolder.h"
#include "webhook/WebhookService.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TMessagesClass> mensagem(const QString &de, const QString &body, double t)
{
    auto m = std::make_unique<TMessagesClass>();
    m->sender = std::make_unique<TSenderClass>();
    m->sender->id = de;
    m->body = body;
    m->t = t;
    m->self = QStringLiteral("in");
    return m;
}

class MainControllerBotTest : public ::testing::Test
{
protected:
    std::unique_ptr<MainController> criar()
    {
        return std::make_unique<MainController>(std::make_unique<TcpTestHost>());
    }

    // The engine needs the browser runtime, started once per process before the test's own
    // application folder exists.
    const bool m_runtime = engine_test::Environment::get().started();
    TestFolder m_folder;
};

TEST_F(MainControllerBotTest, TheManagerTakesTheSettingsAtCreation)
{
    EXPECT_EQ(criar()->gestor().SenhaADM, "Qvt314650") << "the built-in default";
    TBotSettings s;
    s.SenhaADM = "adm!";
    s.Simultaneos = 1;
    s.TempoInatividade = 4321;
    s.Gravar();
    const auto controller = criar();
    EXPECT_EQ(controller->gestor().SenhaADM, "adm!");
    EXPECT_EQ(controller->gestor().Simultaneos, 1);
    EXPECT_EQ(controller->gestor().TempoInatividade, 4321);
}

// What the handler does with each answer, and what it keeps as the current conversation.
TEST_F(MainControllerBotTest, TheHandlerEndsANewConversationOnANumber)
{
    const auto controller = criar();
    TBotManager &gestor = controller->gestor();
    gestor.Simultaneos = 1;
    gestor.ProcessarResposta(*mensagem("A", "oi", 1));
    TBotConversa *a = gestor.BuscarConversa("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(controller->conversaAtual(), a);
    gestor.ProcessarResposta(*mensagem("B", "3", 1)); // waits: the number is kept, not acted on
    TBotConversa *b = gestor.BuscarConversa("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Situacao(), saEmEspera);
    EXPECT_EQ(controller->conversaAtual(), b);

    for (const char *resposta : {"3a", "*", "", "1.0"}) {
        gestor.ProcessarResposta(
            *mensagem("A", resposta, gestor.BuscarConversa("A")->IDMensagem + 1));
        EXPECT_EQ(a->Situacao(), saNova) << resposta;
    }
    // A's number ends it; B is promoted with its kept number and ends at once; nothing left,
    // and no reference to an ended conversation is kept.
    gestor.ProcessarResposta(*mensagem("A", "*7*", 100));
    EXPECT_TRUE(gestor.Conversas().empty());
    EXPECT_EQ(controller->conversaAtual(), nullptr);

    gestor.ProcessarResposta(*mensagem("C", "oi", 1));
    gestor.ProcessarResposta(*mensagem("D", "oi", 1));
    gestor.ProcessarResposta(*mensagem("C", "1", 2));
    EXPECT_EQ(controller->conversaAtual(), gestor.BuscarConversa("D")) << "the promoted one";
    EXPECT_EQ(gestor.BuscarConversa("D")->Situacao(), saNova);
}

// Every unread chat list the engine reports goes to the bot; a list without a console to mark
// the chats read in is still taken in.
TEST_F(MainControllerBotTest, UnreadChatListsGoToTheBot)
{
    const auto controller = criar();
    TChatList lista(QStringLiteral(
        R"({"result":[{"id":"5511911110001@c.us","isGroup":false,"messages":[{"body":"oi","t":5,)"
        R"("self":"in","sender":{"id":"5511911110001@c.us","pushname":"Ana"}}]},)"
        R"({"id":"120363000000000001@g.us","isGroup":true,"messages":[{"body":"x","t":5,)"
        R"("self":"in","sender":{"id":"5511911110002@c.us"}}]}]})"));
    ASSERT_EQ(lista.result.size(), 2u);
    Q_EMIT controller->unreadMessages(&lista);
    ASSERT_EQ(controller->gestor().Conversas().size(), 1u);
    TBotConversa *ana = controller->gestor().BuscarConversa("5511911110001@c.us");
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->Nome, "Ana");
    EXPECT_EQ(controller->conversaAtual(), ana);
    Q_EMIT controller->unreadMessages(nullptr); // nothing to take in
    EXPECT_EQ(controller->gestor().Conversas().size(), 1u);
}

// The bot marks the chats it takes read in the page, which then never reports them again: the
// webhook queue must hold the messages before the bot sees them, or a crash in between loses them.
TEST_F(MainControllerBotTest, TheWebhookQueueStoresUnreadMessagesBeforeTheBotTakesThem)
{
    const auto controller = criar();
    controller->IniciarWebhooks();
    ASSERT_TRUE(controller->webhooks());
    std::vector<size_t> storedWhenTheBotRan;
    controller->gestor().OnInteracao = [&](TBotConversa *) {
        storedWhenTheBotRan.push_back(controller->webhooks()->store().history(0, 10).size());
    };
    TChatList lista(QStringLiteral(
        R"({"result":[{"id":"5511911110001@c.us","isGroup":false,"messages":[{"id":"M1",)"
        R"("body":"oi","t":5,"self":"in","sender":{"id":"5511911110001@c.us"}}]}]})"));
    Q_EMIT controller->unreadMessages(&lista);
    EXPECT_EQ(storedWhenTheBotRan, std::vector<size_t>{1u});
}

} // namespace
