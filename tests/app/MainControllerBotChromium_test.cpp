// The chat bot end to end: contacts write in on the offline WhatsApp Web simulator, the page's
// monitor reports them through headless Chromium and the controller's engine, and the
// controller's bot opens, queues, promotes and ends their conversations with the controller's
// own interaction handler, marking their chats read in the page.

#include "app/MainController.h"

#include "bot/BotTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "model/TChatList.h"
#include "model/TResultQRCodeClass.h"
#include "support/QStringPrinter.h"
#include "support/TcpTestHost.h"
#include "support/TestConstants.h"

#include <gtest/gtest.h>

using namespace bot_test;
using namespace engine_test;

namespace {

const QString kAna = QStringLiteral("5511911110001@c.us");
const QString kBruno = QStringLiteral("5511911110002@c.us");
const QString kCarla = QStringLiteral("5521922220003@c.us");
const QString kGrupo = QStringLiteral("120363000000000001@g.us");

QStringList situacoes(const TBotManager &gestor)
{
    QStringList out;
    for (const auto &c : gestor.Conversas())
        out << c->ID() + ' ' + nomeSituacao(c->Situacao());
    return out;
}

QStringList lidas(const PageSimulator &sim)
{
    QStringList ids;
    for (const PageSimulator::Call &call : sim.calls(QStringLiteral("sendSeen")))
        ids << call.args.at(0).toString();
    return ids;
}

} // namespace

TEST(MainControllerBotChromiumTest, ContactsAreServedQueuedPromotedAndEnded)
{
    if (!Environment::get().started())
        GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
    PageSimulator &sim = Environment::get().simulator();
    Environment::get().clearProfile(); // logged out
    TResultQRCodeClass::ClearLastQrCode();
    sim.setQrRefreshMs(3000);
    sim.clearCalls();
    MainController controller(std::make_unique<TcpTestHost>());
    controller.Inject1().Config().AutoDelay = 0;
    TBotManager &gestor = controller.gestor();
    gestor.Simultaneos = 2;
    gestor.TempoInatividade = 600000; // nothing ends by silence before the test shortens it
    // Every interaction is recorded on its way to the controller's own handler.
    QStringList chamadas;
    const TNotifyConversa handler = gestor.OnInteracao;
    gestor.OnInteracao = [&](TBotConversa *c) {
        chamadas << c->ID() + ' ' + nomeSituacao(c->Situacao());
        handler(c);
    };
    QStringList listas;
    QObject::connect(&controller, &MainController::unreadMessages, [&](TChatList *chats) {
        QStringList ids;
        for (const auto &chat : chats->result)
            ids << (chat ? chat->id : QString());
        listas << ids.join(',');
    });

    controller.AutenticarWhatsapp();
    ASSERT_TRUE(waitUntil([&] { return !controller.qrcodeAut().isEmpty(); }, kLongWait));
    // The page reports its view on its own schedule: scan once it shows the code.
    ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }, kLongWait)) << sim.view().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return controller.Inject1().Status() == Inject_Initialized; }, kLongWait));

    // Two served, the group ignored, the third contact waits.
    sim.pushUnread(kAna, QStringLiteral("Oi, bom dia"));
    sim.pushUnread(kBruno, QStringLiteral("Olá"));
    sim.pushUnread(kGrupo, QStringLiteral("Reunião às 10h"), kBruno);
    sim.pushUnread(kCarla, QStringLiteral("Preciso de ajuda"));
    ASSERT_TRUE(waitUntil([&] { return gestor.Conversas().size() == 3; }, kLongWait))
        << listas.join(" | ").toStdString();
    EXPECT_EQ(situacoes(gestor),
              QStringList({kAna + " saNova", kBruno + " saNova", kCarla + " saEmEspera"}));
    EXPECT_EQ(gestor.BuscarConversa(kAna)->Nome, "Ana");
    EXPECT_EQ(gestor.BuscarConversa(kCarla)->Telefone, "5521922220003");
    ASSERT_TRUE(sim.waitFor([&] { return lidas(sim).size() >= 3; }, kLongWait));
    EXPECT_EQ(lidas(sim), QStringList({kAna, kBruno, kCarla})) << "the group is not marked read";
    EXPECT_TRUE(listas.join(',').contains(kGrupo)) << "the page did report the group";

    // Ana answers with a number (a second later: message times are whole seconds): the
    // controller's handler ends her conversation and Carla is promoted.
    pump(1100);
    chamadas.clear();
    sim.pushUnread(kAna, QStringLiteral("*2*"));
    ASSERT_TRUE(waitUntil([&] { return !gestor.BuscarConversa(kAna); }, kLongWait));
    EXPECT_EQ(chamadas,
              QStringList({kAna + " saNova", kAna + " saFinalizada", kCarla + " saNova"}));
    EXPECT_EQ(situacoes(gestor), QStringList({kBruno + " saNova", kCarla + " saNova"}));
    EXPECT_EQ(controller.conversaAtual(), gestor.BuscarConversa(kCarla));

    // Silence ends the other two: their limit shortened, the running timers start again.
    gestor.BuscarConversa(kBruno)->setTempoInatividade(1000);
    gestor.BuscarConversa(kCarla)->setTempoInatividade(1500);
    ASSERT_TRUE(waitUntil([&] { return gestor.Conversas().empty(); }, kLongWait));
    EXPECT_EQ(chamadas.mid(3), QStringList({kBruno + " saInativa", kCarla + " saInativa"}));
    EXPECT_EQ(controller.conversaAtual(), nullptr);

    // Only the group is still unread in the page.
    listas.clear();
    sim.invoke(QStringLiteral("getUnreadMessages"), {false, false, false});
    ASSERT_TRUE(waitUntil([&] { return !listas.isEmpty(); }, kLongWait));
    EXPECT_EQ(listas.last(), kGrupo);
    EXPECT_TRUE(gestor.Conversas().empty());
    EXPECT_TRUE(sim.errors().isEmpty()) << sim.errors().join("\n").toStdString();
    controller.FinalizarAplicacao();
}
