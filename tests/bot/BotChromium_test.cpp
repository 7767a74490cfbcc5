// The bot end to end: contacts write in on the offline WhatsApp Web simulator, the page's
// monitor reports them through headless Chromium and the engine, and the manager opens,
// queues, promotes and ends their conversations and marks their chats read in the page.

#include "bot/BotTestSupport.h"
#include "engine/EngineTestSupport.h"

#include "browser/TFrmConsole.h"
#include "model/TResultQRCodeClass.h"
#include "support/QStringPrinter.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace bot_test;
using namespace engine_test;

namespace {

constexpr int kLongWait = 120000; // a loaded 2-core machine starts Chromium slowly
// Long enough that nothing ends by silence before the test shortens it.
constexpr int kInatividade = 600000;

const QString kAna = QStringLiteral("5511911110001@c.us");
const QString kBruno = QStringLiteral("5511911110002@c.us");
const QString kCarla = QStringLiteral("5521922220003@c.us");
const QString kGrupo = QStringLiteral("120363000000000001@g.us");

class BotChromiumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Environment::get().started())
            GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
        Environment::get().clearProfile(); // logged out
        TResultQRCodeClass::ClearLastQrCode();
        sim.clearCalls();
        sim.setQrRefreshMs(3000);
        engine = std::make_unique<RAdivov>();
        engine->Config().AutoDelay = 0;
        engine->OnGetQrCode = [this](QObject *, TResultQRCodeClass *qr) {
            if (qr && !qr->AQrCode.isEmpty())
                qrCode = qr->AQrCode;
        };
        // As the main window hands every unread chat list to the manager.
        engine->OnGetUnReadMessages = [this](TChatList *chats) {
            QStringList ids;
            for (const auto &chat : chats->result)
                ids << (chat ? chat->id : QString());
            listas << ids.join(',');
            bot.gestor.AdministrarChatList(*engine, *chats);
        };
    }
    void TearDown() override { engine.reset(); }

    void login()
    {
        engine->setFormQrCodeType(Ft_None);
        engine->FormQrCodeStart(true);
        ASSERT_TRUE(
            waitUntil([&] { return qrCode.startsWith("data:image/png;base64,"); }, kLongWait));
        // The page reports its view on its own schedule: scan once it shows the code.
        ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }, kLongWait)) << sim.view().toStdString();
        ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Initialized; }, kLongWait))
            << "status " << int(engine->Status());
    }

    QStringList lidas() const
    {
        QStringList ids;
        for (const PageSimulator::Call &call : sim.calls(QStringLiteral("sendSeen")))
            ids << call.args.at(0).toString();
        return ids;
    }

    PageSimulator &sim = Environment::get().simulator();
    std::unique_ptr<RAdivov> engine;
    QString qrCode;
    QStringList listas;
    ManagerFixture bot{2, kInatividade};
};

TEST_F(BotChromiumTest, ContactsAreServedQueuedPromotedAndEnded)
{
    ASSERT_NO_FATAL_FAILURE(login());

    // Two served, the group ignored, the third contact waits.
    sim.pushUnread(kAna, QStringLiteral("Oi, bom dia"));
    sim.pushUnread(kBruno, QStringLiteral("Olá"));
    sim.pushUnread(kGrupo, QStringLiteral("Reunião às 10h"), kBruno);
    sim.pushUnread(kCarla, QStringLiteral("Preciso de ajuda"));
    ASSERT_TRUE(waitUntil([&] { return bot.gestor.Conversas().size() == 3; }, kLongWait))
        << listas.join(" | ").toStdString();
    EXPECT_EQ(bot.situacoes(),
              QStringList({kAna + " saNova", kBruno + " saNova", kCarla + " saEmEspera"}));
    EXPECT_EQ(bot.gestor.BuscarConversa(kAna)->Nome, "Ana");
    EXPECT_EQ(bot.gestor.BuscarConversa(kCarla)->Telefone, "5521922220003");
    ASSERT_TRUE(sim.waitFor([&] { return lidas().size() >= 3; }, kLongWait));
    EXPECT_EQ(lidas(), QStringList({kAna, kBruno, kCarla})) << "the group is not marked read";
    EXPECT_TRUE(listas.join(',').contains(kGrupo)) << "the page did report the group";

    // Ana answers with a number (a second later: message times are whole seconds): her
    // conversation ends and Carla is promoted.
    pump(1100);
    bot.chamadas.clear();
    sim.pushUnread(kAna, QStringLiteral("*2*"));
    ASSERT_TRUE(waitUntil([&] { return !bot.gestor.BuscarConversa(kAna); }, kLongWait));
    EXPECT_EQ(bot.chamadas,
              QStringList({kAna + " saNova", kAna + " saFinalizada", kCarla + " saNova"}));
    EXPECT_EQ(bot.situacoes(), QStringList({kBruno + " saNova", kCarla + " saNova"}));

    // Silence ends the other two: their limit shortened, the running timers start again.
    bot.gestor.BuscarConversa(kBruno)->setTempoInatividade(1000);
    bot.gestor.BuscarConversa(kCarla)->setTempoInatividade(1500);
    ASSERT_TRUE(waitUntil([&] { return bot.gestor.Conversas().empty(); }, kLongWait));
    EXPECT_EQ(bot.chamadas.mid(3), QStringList({kBruno + " saInativa", kCarla + " saInativa"}));

    // Only the group is still unread in the page.
    listas.clear();
    sim.invoke(QStringLiteral("getUnreadMessages"), {false, false, false});
    ASSERT_TRUE(waitUntil([&] { return !listas.isEmpty(); }, kLongWait));
    EXPECT_EQ(listas.last(), kGrupo);
    EXPECT_TRUE(bot.gestor.Conversas().empty());
    EXPECT_TRUE(sim.errors().isEmpty()) << sim.errors().join("\n").toStdString();
    engine->Disconnect();
}

} // namespace
