#pragma once

// Shared by the bot tests: incoming messages as the engine hands them over, a manager with a
// recording interaction handler that ends a new conversation on a numeric answer as the main
// window does, and a wait on the event loop.

#include "bot/TBotManager.h"
#include "model/TChatList.h"
#include "model/TMessagesClass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

namespace bot_test {

inline QString nomeSituacao(TSituacaoConversa s)
{
    static const char *const nomes[] = {"saIndefinido", "saNova",    "saEmAtendimento",
                                        "saEmEspera",   "saInativa", "saFinalizada",
                                        "saAtendente"};
    return QString::fromLatin1(nomes[s]);
}

struct Mensagem
{
    QString de; // sender.id; empty: no sender at all
    QString body;
    double t = 1.0;
    QString pushname;
    QString formattedName;
};

inline std::unique_ptr<TMessagesClass> mensagem(const Mensagem &m)
{
    auto msg = std::make_unique<TMessagesClass>();
    msg->body = m.body;
    msg->t = m.t;
    msg->type = QStringLiteral("chat");
    msg->self = QStringLiteral("in");
    if (!m.de.isEmpty()) {
        msg->sender = std::make_unique<TSenderClass>();
        msg->sender->id = m.de;
        msg->sender->pushname = m.pushname;
        msg->sender->formattedName = m.formattedName;
    }
    return msg;
}

inline std::unique_ptr<TMessagesClass> mensagem(const QString &de, const QString &body, double t)
{
    return mensagem(Mensagem{de, body, t, {}, {}});
}

// A manager whose handler records "ID situacao" for every call and applies the main window's
// rule; extra runs after the rule for tests that act inside the handler.
class ManagerFixture
{
public:
    explicit ManagerFixture(int simultaneos = 2, int tempo = 60000)
    {
        gestor.Simultaneos = simultaneos;
        gestor.TempoInatividade = tempo;
        gestor.SenhaADM = QStringLiteral("segredo");
        gestor.OnInteracao = [this](TBotConversa *c) {
            chamadas << c->ID() + QLatin1Char(' ') + nomeSituacao(c->Situacao());
            if (c->Situacao() == saNova && TBotManager::RespostaNumerica(c->Resposta))
                c->setSituacao(saFinalizada);
            if (extra)
                extra(c);
        };
    }

    // Takes one message in; t defaults to a fresh time so each call is a new message.
    TBotConversa *recebe(const QString &de, const QString &body, double t = 0)
    {
        gestor.ProcessarResposta(*mensagem(de, body, t ? t : ++relogio));
        return gestor.BuscarConversa(de);
    }

    QStringList situacoes() const
    {
        QStringList out;
        for (const auto &c : gestor.Conversas())
            out << c->ID() + QLatin1Char(' ') + nomeSituacao(c->Situacao());
        return out;
    }

    TBotManager gestor;
    QStringList chamadas;
    std::function<void(TBotConversa *)> extra;
    double relogio = 1000;
};

// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
inline bool esperaAte(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace bot_test
