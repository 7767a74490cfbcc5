// One conversation on its own: the rules of a state assignment, the timer restart and the
// inactivity limit.

#include "bot/BotTestSupport.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace bot_test;

namespace {

struct Conversa
{
    Conversa()
    {
        c.OnSituacaoAlterada = [this](TBotConversa *x) { avisos << nomeSituacao(x->Situacao()); };
    }
    TBotConversa c;
    QStringList avisos;
};

// From a running timer (saEmAtendimento) or a stopped one (saNova), each new state: whether a
// change is announced and whether the timer runs afterwards.
TEST(TBotConversaSituacao, AssignmentRules)
{
    const struct
    {
        TSituacaoConversa de;
        bool timerAntes;
        TSituacaoConversa para;
        bool avisa;
        bool timerDepois;
    } casos[] = {
        {saEmAtendimento, true, saEmAtendimento, false, true}, // same state: nothing at all
        {saEmAtendimento, true, saAtendente, false, true},     // saAtendente: stored, no more
        {saEmAtendimento, true, saNova, true, false},
        {saEmAtendimento, true, saEmEspera, true, false},
        {saEmAtendimento, true, saInativa, true, false},
        {saEmAtendimento, true, saFinalizada, true, false},
        {saEmAtendimento, true, saIndefinido, true, false},
        {saNova, false, saEmAtendimento, true, true},
        {saNova, false, saAtendente, false, false},
        {saNova, true, saNova, false, true}, // restarted by hand, then the same state
        {saNova, true, saEmEspera, true, false},
        {saAtendente, true, saAtendente, false, true},
    };
    for (const auto &k : casos) {
        Conversa x;
        x.c.setSituacao(k.de);
        if (k.timerAntes)
            x.c.ReiniciarTimer();
        ASSERT_EQ(x.c.TimerAtivo(), k.timerAntes) << nomeSituacao(k.de).toStdString();
        x.avisos.clear();
        x.c.setSituacao(k.para);
        const std::string caso =
            nomeSituacao(k.de).toStdString() + " -> " + nomeSituacao(k.para).toStdString();
        EXPECT_EQ(x.c.Situacao(), k.para) << caso;
        EXPECT_EQ(x.avisos, k.avisa ? QStringList({nomeSituacao(k.para)}) : QStringList()) << caso;
        EXPECT_EQ(x.c.TimerAtivo(), k.timerDepois) << caso;
    }
}

TEST(TBotConversaSituacao, TheTimerRestartsOnlyInServedStates)
{
    const struct
    {
        TSituacaoConversa situacao;
        bool reinicia;
    } casos[] = {{saIndefinido, false}, {saNova, true},     {saEmAtendimento, true},
                 {saEmEspera, false},   {saInativa, false}, {saFinalizada, false},
                 {saAtendente, true}};
    for (const auto &k : casos) {
        TBotConversa c;
        c.setSituacao(k.situacao);
        c.ReiniciarTimer();
        EXPECT_EQ(c.TimerAtivo(), k.reinicia) << nomeSituacao(k.situacao).toStdString();
    }
}

TEST(TBotConversaInatividade, TheLimitIsTheTimersIntervalAndEndsAsInactive)
{
    Conversa x;
    EXPECT_EQ(x.c.TempoInatividade(), 300000);
    x.c.setSituacao(saNova);
    x.c.setTempoInatividade(60000);
    x.c.ReiniciarTimer();
    EXPECT_GT(x.c.TempoRestante(), 59000);
    x.c.setTempoInatividade(30000); // a running timer takes the new limit from zero
    EXPECT_GT(x.c.TempoRestante(), 29000);
    EXPECT_LE(x.c.TempoRestante(), 30000);

    x.avisos.clear();
    x.c.TimerInatividade();
    EXPECT_EQ(x.avisos, QStringList({"saInativa"}));
    EXPECT_FALSE(x.c.TimerAtivo());
    EXPECT_FALSE(x.c.EmUso()) << "only while its own callback runs";

    // On the real timer.
    Conversa y;
    y.c.setTempoInatividade(30);
    y.c.setSituacao(saNova);
    y.c.ReiniciarTimer();
    ASSERT_TRUE(esperaAte([&] { return !y.avisos.isEmpty(); }, 20000));
    esperaAte([] { return false; }, 100);
    EXPECT_EQ(y.avisos, QStringList({"saNova", "saInativa"})) << "fires once";
}

// Inside its own callback the conversation reports itself in use, so its owner defers the
// destruction.
TEST(TBotConversaInatividade, InUseDuringItsOwnCallback)
{
    TBotConversa c;
    bool emUso = false;
    c.setSituacao(saNova);
    c.OnSituacaoAlterada = [&](TBotConversa *x) { emUso = x->EmUso(); };
    c.TimerInatividade();
    EXPECT_TRUE(emUso);
    EXPECT_FALSE(c.EmUso());
}

} // namespace
