#include "bot/TBotConversa.h"

#include "util/UiThread.h"

#include <QTimer>

TBotConversa::TBotConversa() = default;

TBotConversa::~TBotConversa() = default;

void TBotConversa::setSituacao(TSituacaoConversa value)
{
    if (value == m_situacao)
        return;
    m_situacao = value;
    if (value == saAtendente)
        return;
    if (value == saEmAtendimento)
        iniciarTimer();
    else
        pararTimer();
    if (OnSituacaoAlterada)
        OnSituacaoAlterada(this);
}

void TBotConversa::setTempoInatividade(int value)
{
    m_tempoInatividade = value;
    if (m_timer)
        m_timer->setInterval(value);
}

void TBotConversa::ReiniciarTimer()
{
    if (m_situacao == saNova || m_situacao == saEmAtendimento || m_situacao == saAtendente)
        iniciarTimer();
}

bool TBotConversa::TimerAtivo() const
{
    return m_timer && m_timer->isActive();
}

int TBotConversa::TempoRestante() const
{
    return m_timer ? m_timer->remainingTime() : -1;
}

void TBotConversa::TimerInatividade()
{
    // The state change may end the conversation; its owner keeps it until this returns.
    ++m_emUso;
    struct Saida
    {
        int &emUso;
        ~Saida() { --emUso; }
    } saida{m_emUso};
    pararTimer();
    setSituacao(saInativa);
}

void TBotConversa::iniciarTimer()
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        // A coarse timer may fire up to 5 % early: fifteen seconds of a five-minute limit.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(m_tempoInatividade);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            UiThread::guarded("inactivity timer", [this] { TimerInatividade(); });
        });
    }
    m_timer->start(); // from zero, also when it was running
}

void TBotConversa::pararTimer()
{
    if (m_timer)
        m_timer->stop();
}
