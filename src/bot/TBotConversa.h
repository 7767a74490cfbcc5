#pragma once

#include "bot/TSituacaoConversa.h"

#include <QString>
#include <functional>
#include <memory>

class QTimer;
class TBotConversa;

using TNotifyConversa = std::function<void(TBotConversa *Conversa)>;

// One conversation of the chat bot: what the contact sent last, the conversation's state and
// its inactivity timer. Owned by TBotManager; lives on the UI thread.
class TBotConversa
{
public:
    static constexpr int kTempoInatividadePadrao = 300000;

    TBotConversa();
    ~TBotConversa();
    TBotConversa(const TBotConversa &) = delete;
    TBotConversa &operator=(const TBotConversa &) = delete;

    TTipoUsuario TipoUsuario = tpCliente;
    QString Telefone;
    double IDMensagem = 0.0;
    QString Nome;
    QString Resposta;
    QString type;
    QString UrlImgProfile;
    QString deprecatedMms3Url;
    QString mediaKey;
    QString filename;
    double Lat = 0.0;
    double Lng = 0.0;
    // Called after a state change (the manager installs its own reaction).
    TNotifyConversa OnSituacaoAlterada;

    // The sender's chat identifier; the manager finds conversations by it, so only the manager
    // sets it.
    const QString &ID() const { return m_id; }

    TSituacaoConversa Situacao() const { return m_situacao; }
    // Equal state: nothing. Otherwise stores it; saAtendente stops there. The timer runs only
    // in saEmAtendimento; then OnSituacaoAlterada.
    void setSituacao(TSituacaoConversa value);

    int TempoInatividade() const { return m_tempoInatividade; }
    // Also the timer's interval (a running timer starts again from zero).
    void setTempoInatividade(int value);

    // Restarts the inactivity timer from zero in saNova, saEmAtendimento and saAtendente.
    void ReiniciarTimer();
    bool TimerAtivo() const;
    // Milliseconds until the timer fires; -1 when it is stopped.
    int TempoRestante() const;

    // What the inactivity timer runs when it fires: the conversation becomes saInativa.
    void TimerInatividade();

    // Whether the conversation is inside its own timer callback; its owner must not destroy
    // it before that returns.
    bool EmUso() const { return m_emUso > 0; }

private:
    friend class TBotManager;

    void iniciarTimer();
    void pararTimer();

    QString m_id;
    TSituacaoConversa m_situacao = saIndefinido;
    int m_tempoInatividade = kTempoInatividadePadrao;
    // Made when first started: a waiting contact never needs one.
    std::unique_ptr<QTimer> m_timer;
    int m_emUso = 0;
};
