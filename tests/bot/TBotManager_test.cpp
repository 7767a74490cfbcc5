// The bot manager: chat lists in, conversations opened, queued, promoted and ended. The
// inactivity timer is fired by hand (TimerInatividade) except in the tests of the real timer.

#include "bot/BotTestSupport.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace bot_test;

namespace {

// One chat list as the console builds it from the page's answer.
std::unique_ptr<TChatList> listaDe(const QString &chatsJson)
{
    return std::make_unique<TChatList>(QStringLiteral(R"({"result":[)") + chatsJson +
                                       QStringLiteral("]}"));
}

QString chat(const QString &id, const QString &messagesJson, bool isGroup = false)
{
    return QStringLiteral(R"({"id":"%1","isGroup":%2,"messages":[%3]})")
        .arg(id, isGroup ? "true" : "false", messagesJson);
}

QString msg(const QString &from, const QString &body, int t, const QString &self = "in")
{
    return QStringLiteral(R"({"body":"%2","t":%3,"self":"%4","type":"chat",)"
                          R"("sender":{"id":"%1","pushname":"P %1"}})")
        .arg(from, body)
        .arg(t)
        .arg(self);
}

TEST(TBotManagerRespostaNumerica, WholeNumbersAloneOrBetweenAsterisksEnd)
{
    const struct
    {
        const char *resposta;
        bool encerra;
    } casos[] = {
        {"1", true},     {"*2*", true},        {"-3", true},          {"+4", true},
        {"007", true},   {"2147483647", true}, {"2147483648", false}, // beyond an integer
        {"1a", false},   {"*1a*", false},      {"", false},           {"*", false},
        {"**", false},   {"*5", false},        {"5*", false},         {"**5**", false},
        {"1.5", false},  {" 1", false},        {"um", false},         {"١", false}, // Arabic one
        {"0x10", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TBotManager::RespostaNumerica(QString::fromUtf8(c.resposta)), c.encerra)
            << c.resposta;
}

// Groups are neither read nor taken in; other chats are read whatever their first message.
TEST(TBotManagerChatList, MarksPeopleReadAndTakesInOnlyTheirIncomingFirstMessage)
{
    ManagerFixture f;
    const auto lista =
        listaDe(chat("120363000000000001@g.us", msg("5511911110002@c.us", "no grupo", 10), true) +
                "," + chat("5511911110001@c.us", msg("5511911110001@c.us", "oi", 11)) + "," +
                chat("5511911110003@c.us", msg("5511911110003@c.us", "enviada", 12, "out") + "," +
                                               msg("5511911110003@c.us", "depois", 13)) +
                "," + chat("5511911110004@c.us", "") + "," +
                chat("5511911110005@c.us", R"({"body":"sem remetente","t":14,"self":"in"})") + "," +
                chat("5511911110006@c.us", msg("5511911110006@c.us", "primeira", 15) + "," +
                                               msg("5511911110006@c.us", "2", 16)));
    QStringList lidas;
    f.gestor.AdministrarChatList([&](const QString &id) { lidas << id; }, *lista);

    EXPECT_EQ(lidas, QStringList({"5511911110001@c.us", "5511911110003@c.us", "5511911110004@c.us",
                                  "5511911110005@c.us", "5511911110006@c.us"}));
    EXPECT_EQ(f.situacoes(),
              QStringList({"5511911110001@c.us saNova", "5511911110006@c.us saNova"}));
    // Only the first message of a chat counts: "2" would have ended the conversation.
    EXPECT_EQ(f.gestor.BuscarConversa("5511911110006@c.us")->Resposta, "primeira");
}

// A chat the page could not mark read costs only its own marking.
TEST(TBotManagerChatList, AFailedMarkingDoesNotStopTheList)
{
    ManagerFixture f;
    const auto lista =
        listaDe(chat("5511911110001@c.us", msg("5511911110001@c.us", "oi", 1)) + "," +
                chat("5511911110002@c.us", msg("5511911110002@c.us", "oi", 2)));
    QStringList lidas;
    f.gestor.AdministrarChatList(
        [&](const QString &id) {
            lidas << id;
            if (lidas.size() == 1)
                throw std::runtime_error("página fechada");
        },
        *lista);
    EXPECT_EQ(lidas.size(), 2);
    EXPECT_EQ(f.gestor.Conversas().size(), 2u);
}

TEST(TBotManagerChatList, TheSameMessageInTwoListsIsTakenInOnce)
{
    ManagerFixture f;
    const QString texto = chat("5511911110001@c.us", msg("5511911110001@c.us", "oi", 1700000000));
    f.gestor.AdministrarChatList(nullptr, *listaDe(texto));
    f.gestor.AdministrarChatList(nullptr, *listaDe(texto));
    EXPECT_EQ(f.chamadas, QStringList({"5511911110001@c.us saNova"}));
    // A later message of the same contact is taken in again.
    f.gestor.AdministrarChatList(
        nullptr,
        *listaDe(chat("5511911110001@c.us", msg("5511911110001@c.us", "e aí", 1700000001))));
    EXPECT_EQ(f.chamadas.size(), 2);
    EXPECT_EQ(f.gestor.BuscarConversa("5511911110001@c.us")->Resposta, "e aí");
}

TEST(TBotManagerNovaConversa, FieldsComeFromTheFirstMessage)
{
    const struct
    {
        Mensagem m;
        const char *telefone;
        const char *nome;
        TTipoUsuario tipo;
    } casos[] = {
        {{"5511911110001@c.us", "oi", 1, "Ana", "Ana Souza"}, "5511911110001", "Ana", tpCliente},
        {{"5511911110002@c.us", "oi", 1, "", "+55 11 91111-0002"},
         "5511911110002",
         "+55 11 91111-0002",
         tpCliente},
        {{"semarroba", "oi", 1, "X", ""}, "", "X", tpCliente}, // no "@": no phone
        {{"55@a@b", "oi", 1, "Y", ""}, "55", "Y", tpCliente},  // up to the first "@"
        {{"5511911110003@c.us", "segredo", 1, "Adm", ""}, "5511911110003", "Adm", tpAdm},
        {{"5511911110004@c.us", "segredo ", 1, "Z", ""}, "5511911110004", "Z", tpCliente},
        {{"5511911110005@c.us", "SEGREDO", 1, "Z", ""}, "5511911110005", "Z", tpCliente},
    };
    for (const auto &c : casos) {
        ManagerFixture f;
        f.gestor.TempoInatividade = 1234;
        TBotConversa *conversa = f.gestor.NovaConversa(*mensagem(c.m));
        SCOPED_TRACE(c.m.de.toStdString());
        ASSERT_EQ(f.gestor.BuscarConversa(c.m.de), conversa);
        EXPECT_EQ(conversa->ID(), c.m.de);
        EXPECT_EQ(conversa->Telefone, c.telefone);
        EXPECT_EQ(conversa->Nome, c.nome);
        EXPECT_EQ(conversa->TipoUsuario, c.tipo);
        EXPECT_EQ(conversa->TempoInatividade(), 1234);
        EXPECT_EQ(conversa->Situacao(), saNova);
        EXPECT_EQ(conversa->IDMensagem, 0.0); // NovaConversa alone takes nothing in
    }
}

// With no password (unset, or one that could not be decrypted) nobody is administrator, not
// even a contact whose first message is empty.
TEST(TBotManagerNovaConversa, AnEmptyPasswordAdmitsNobody)
{
    ManagerFixture f(1);
    f.gestor.SenhaADM.clear();
    f.recebe("5511911110001@c.us", "oi");
    TBotConversa *vazia = f.recebe("5511911110002@c.us", "");
    EXPECT_EQ(vazia->TipoUsuario, tpCliente);
    EXPECT_EQ(vazia->Situacao(), saEmEspera);
}

TEST(TBotManagerProcessarResposta, CopiesTheMessageAndKeepsWhatItLacks)
{
    ManagerFixture f;
    auto m = mensagem("5511911110001@c.us", "foto", 5);
    m->type = "image";
    m->deprecatedMms3Url = "https://mms/1";
    m->mediaKey = "chave";
    m->filename = "a.jpg";
    m->lat = -23.5;
    m->lng = -46.6;
    m->chat = std::make_unique<TChatClass>();
    m->chat->contact = std::make_unique<TContactClass>();
    m->chat->contact->profilePicThumb = "https://pic/1";
    f.gestor.ProcessarResposta(*m);
    TBotConversa *c = f.gestor.BuscarConversa("5511911110001@c.us");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->IDMensagem, 5.0);
    EXPECT_EQ(c->Resposta, "foto");
    EXPECT_EQ(c->type, "image");
    EXPECT_EQ(c->deprecatedMms3Url, "https://mms/1");
    EXPECT_EQ(c->mediaKey, "chave");
    EXPECT_EQ(c->filename, "a.jpg");
    EXPECT_EQ(c->UrlImgProfile, "https://pic/1");
    EXPECT_EQ(c->Lat, -23.5);
    EXPECT_EQ(c->Lng, -46.6);

    // Coordinates need both values; a message without chat or contact keeps the picture.
    const struct
    {
        double lat, lng;
    } parciais[] = {{0, -46.0}, {-23.0, 0}, {0, 0}};
    double t = 6;
    for (const auto &p : parciais) {
        auto n = mensagem("5511911110001@c.us", "texto", t++);
        n->lat = p.lat;
        n->lng = p.lng;
        if (t == 8)
            n->chat = std::make_unique<TChatClass>(); // a chat without contact
        f.gestor.ProcessarResposta(*n);
        EXPECT_EQ(c->Lat, -23.5);
        EXPECT_EQ(c->Lng, -46.6);
    }
    EXPECT_EQ(c->UrlImgProfile, "https://pic/1");
    EXPECT_EQ(c->Resposta, "texto");
    EXPECT_EQ(c->filename, ""); // copied as they are, also when empty
    EXPECT_EQ(f.chamadas.size(), 4);
}

TEST(TBotManagerProcessarResposta, AMessageWithoutSenderIsIgnored)
{
    ManagerFixture f;
    f.gestor.ProcessarResposta(*mensagem("", "oi", 1));
    EXPECT_TRUE(f.gestor.Conversas().empty());
    EXPECT_TRUE(f.chamadas.isEmpty());
}

// A first message whose time reads as 0 still opens a conversation that can end: taken in, it
// starts the inactivity timer and reaches the handler.
TEST(TBotManagerProcessarResposta, AFirstMessageWithoutTimeIsTakenIn)
{
    ManagerFixture f;
    f.gestor.ProcessarResposta(*mensagem("5511911110001@c.us", "oi", 0.0));
    ASSERT_EQ(f.chamadas, QStringList({"5511911110001@c.us saNova"}));
    EXPECT_TRUE(f.gestor.BuscarConversa("5511911110001@c.us")->TimerAtivo());
    f.gestor.ProcessarResposta(*mensagem("5511911110001@c.us", "oi", 0.0));
    EXPECT_EQ(f.chamadas.size(), 1) << "the same message again";
}

// Simultaneos = 2: the third contact waits; a numeric answer ends one conversation and the
// waiting contact is promoted and handed to the handler.
TEST(TBotManagerFila, ANumericAnswerEndsAndPromotesTheFirstWaiting)
{
    ManagerFixture f(2);
    TBotConversa *a = f.recebe("A", "oi");
    TBotConversa *b = f.recebe("B", "oi");
    TBotConversa *c = f.recebe("C", "oi");
    TBotConversa *d = f.recebe("D", "olá");
    EXPECT_EQ(f.situacoes(), QStringList({"A saNova", "B saNova", "C saEmEspera", "D saEmEspera"}));
    EXPECT_TRUE(a->TimerAtivo());
    EXPECT_FALSE(c->TimerAtivo()) << "a waiting contact has no running timer";
    EXPECT_EQ(f.gestor.BuscarConversaEmEspera(), c);
    // A waiting contact's answers are kept, not acted upon.
    f.recebe("D", "tchau");
    EXPECT_EQ(d->Situacao(), saEmEspera);

    f.chamadas.clear();
    f.recebe("B", "*3*");
    EXPECT_EQ(f.chamadas, QStringList({"B saNova", "B saFinalizada", "C saNova"}));
    EXPECT_EQ(f.situacoes(), QStringList({"A saNova", "C saNova", "D saEmEspera"}));
    EXPECT_EQ(f.gestor.BuscarConversa("B"), nullptr);
    EXPECT_TRUE(c->TimerAtivo());
    // B's end was seen during the call (saFinalizada above); B itself is gone now.

    // Answers that are not whole numbers end nothing.
    f.chamadas.clear();
    for (const char *resposta : {"3a", "*", "1,5"})
        f.recebe("A", resposta);
    EXPECT_EQ(f.situacoes(), QStringList({"A saNova", "C saNova", "D saEmEspera"}));
}

// A waiting contact whose last answer was a number ends as soon as it is promoted, and the
// next one is promoted in turn.
TEST(TBotManagerFila, APromotedNumericAnswerEndsAtOnceAndTheNextIsPromoted)
{
    ManagerFixture f(1);
    f.recebe("A", "oi");
    f.recebe("B", "1");
    f.recebe("C", "*2*");
    f.recebe("D", "oi");
    f.recebe("E", "oi");
    f.chamadas.clear();
    f.recebe("A", "9");
    EXPECT_EQ(f.chamadas, QStringList({"A saNova", "A saFinalizada", "B saNova", "B saFinalizada",
                                       "C saNova", "C saFinalizada", "D saNova"}));
    EXPECT_EQ(f.situacoes(), QStringList({"D saNova", "E saEmEspera"}));
}

// Thousands of promoted contacts ending at once run in a loop: the stack does not grow with the
// queue.
TEST(TBotManagerFila, ALongQueueOfNumericAnswersEndsWithoutDeepRecursion)
{
    constexpr int kEmEspera = 30000;
    ManagerFixture f(1);
    f.recebe("ativo", "oi");
    for (int i = 0; i < kEmEspera; ++i)
        f.recebe(QString::number(i), "1");
    f.recebe("ultimo", "oi");
    ASSERT_EQ(f.gestor.Conversas().size(), kEmEspera + 2u);
    f.chamadas.clear();
    f.recebe("ativo", "1");
    EXPECT_EQ(f.situacoes(), QStringList({"ultimo saNova"}));
    EXPECT_EQ(f.chamadas.size(), 2 + 2 * kEmEspera + 1);
    EXPECT_EQ(f.chamadas.last(), "ultimo saNova");
    EXPECT_EQ(f.gestor.ConversasADestruir(), 0u);
}

// The administrator always gets a conversation; the administrator's conversation counts
// towards the limit for those who come after.
TEST(TBotManagerFila, TheAdministratorIsServedAboveTheLimit)
{
    ManagerFixture f(1);
    f.recebe("A", "oi");
    TBotConversa *adm = f.recebe("ADM", "segredo");
    f.recebe("C", "oi");
    EXPECT_EQ(adm->TipoUsuario, tpAdm);
    EXPECT_EQ(f.situacoes(), QStringList({"A saNova", "ADM saNova", "C saEmEspera"}));
    // The password later in a waiting conversation changes nothing.
    f.recebe("C", "segredo");
    EXPECT_EQ(f.gestor.BuscarConversa("C")->TipoUsuario, tpCliente);
}

// The inactivity timer ends a new conversation: the handler sees it once more, it leaves the
// list, the first waiting contact is promoted, and the object lives until the timer callback
// has returned.
TEST(TBotManagerInatividade, TheTimerEndsTheConversationAndPromotes)
{
    ManagerFixture f(1);
    TBotConversa *a = f.recebe("A", "oi");
    f.recebe("B", "oi");
    f.chamadas.clear();
    bool vivaNoHandler = false;
    f.extra = [&](TBotConversa *c) {
        if (c == a && c->Situacao() == saInativa)
            vivaNoHandler = c->Resposta == "oi" && f.gestor.BuscarConversa("A") == a;
    };
    a->TimerInatividade();
    EXPECT_TRUE(vivaNoHandler) << "the handler sees the ending before the removal";
    EXPECT_EQ(f.chamadas, QStringList({"A saInativa", "B saNova"}));
    EXPECT_EQ(f.situacoes(), QStringList({"B saNova"}));
    // Still inside its own callback when the manager returned: destroyed a turn later.
    EXPECT_EQ(f.gestor.ConversasADestruir(), 1u);
    EXPECT_TRUE(esperaAte([&] { return f.gestor.ConversasADestruir() == 0; }, 10000));
}

// A conversation ended inside the handler while ProcessarResposta works with it stays whole
// until the outermost call returns.
TEST(TBotManagerInatividade, EndingInsideTheHandlerDefersTheDestruction)
{
    ManagerFixture f(1);
    std::size_t pendentesNoHandler = 0;
    QString respostaDepois;
    f.extra = [&](TBotConversa *c) {
        if (c->Situacao() == saFinalizada) {
            pendentesNoHandler = f.gestor.ConversasADestruir();
            return;
        }
        if (c->ID() == "A" && c->Resposta == "encerrar") {
            c->setSituacao(saFinalizada);
            respostaDepois = c->Resposta; // after its removal from the list
        }
    };
    f.recebe("A", "oi");
    f.recebe("A", "encerrar");
    EXPECT_EQ(pendentesNoHandler, 0u) << "removed only after the handler saw the ending";
    EXPECT_EQ(respostaDepois, "encerrar");
    EXPECT_TRUE(f.gestor.Conversas().empty());
    EXPECT_EQ(f.gestor.ConversasADestruir(), 0u) << "destroyed when the outermost call returned";
}

// A handler that changes an ending conversation's state again does not end it twice: one
// promotion per ending.
TEST(TBotManagerInatividade, AnEndingChangedAgainPromotesOnce)
{
    ManagerFixture f(1);
    TBotConversa *a = f.recebe("A", "oi");
    f.recebe("B", "oi");
    f.recebe("C", "oi");
    f.extra = [&](TBotConversa *c) {
        if (c->Situacao() == saInativa)
            c->setSituacao(saFinalizada);
    };
    a->TimerInatividade();
    EXPECT_EQ(f.situacoes(), QStringList({"B saNova", "C saEmEspera"}));
    // A stale reference changed later is ignored altogether.
    f.chamadas.clear();
    a->setSituacao(saInativa);
    EXPECT_TRUE(f.chamadas.isEmpty());
    EXPECT_EQ(f.situacoes(), QStringList({"B saNova", "C saEmEspera"}));
}

// The timer restarts from zero with every message taken in, and a silent conversation ends
// on the real UI timer after its inactivity limit, never before.
TEST(TBotManagerInatividade, TheRealTimerRestartsWithEachMessageAndEnds)
{
    ManagerFixture longo(2, 60000);
    TBotConversa *c = longo.recebe("A", "oi");
    esperaAte([] { return false; }, 300);
    const int antes = c->TempoRestante();
    longo.recebe("A", "de novo");
    EXPECT_GT(c->TempoRestante(), antes);
    EXPECT_LE(antes, 60000 - 250);
    longo.recebe("A", "de novo"); // the same time again: not taken in, no restart
    longo.chamadas.clear();

    constexpr int kTempo = 150;
    ManagerFixture f(2, kTempo);
    QElapsedTimer relogio;
    relogio.start();
    f.recebe("A", "oi");
    f.recebe("B", "oi");
    ASSERT_TRUE(esperaAte([&] { return f.gestor.Conversas().size() < 2; }, 20000));
    EXPECT_GE(relogio.elapsed(), kTempo);
    ASSERT_TRUE(esperaAte([&] { return f.gestor.Conversas().empty(); }, 20000));
    EXPECT_EQ(f.chamadas, QStringList({"A saNova", "B saNova", "A saInativa", "B saInativa"}));
    EXPECT_TRUE(esperaAte([&] { return f.gestor.ConversasADestruir() == 0; }, 10000));
}

TEST(TBotManagerLista, DestroyingTheManagerStopsEveryTimer)
{
    int chamadas = 0;
    {
        TBotManager gestor;
        gestor.TempoInatividade = 40;
        gestor.OnInteracao = [&](TBotConversa *) { ++chamadas; };
        gestor.ProcessarResposta(*mensagem("A", "oi", 1));
        gestor.ProcessarResposta(*mensagem("B", "oi", 1));
        gestor.BuscarConversa("A")->TimerInatividade(); // one pending destruction
        ASSERT_EQ(gestor.ConversasADestruir(), 1u);
        ASSERT_TRUE(gestor.BuscarConversa("B")->TimerAtivo());
        chamadas = 0;
    }
    // B's timer would have fired (and called the handler) by now had it outlived the manager.
    esperaAte([] { return false; }, 200);
    EXPECT_EQ(chamadas, 0);
}

} // namespace
