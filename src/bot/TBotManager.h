#pragma once

#include "bot/TBotConversa.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class RAdivov;
class TChatList;
class TMessagesClass;

// The chat bot: one conversation per contact who writes in, at most Simultaneos served at a
// time (the administrator always gets one), the rest waiting in order of arrival and promoted
// as conversations end after silence or a numeric answer. Every interaction goes to
// OnInteracao. UI thread only.
//
// A conversation that ends is taken out of Conversas at once but destroyed only after the
// outermost call into the manager (or its own timer callback) has returned, so a handler or
// timer still working with it never sees freed memory.
class TBotManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSimultaneosPadrao = 200;
    // Marks the messages of a chat as read, given the chat identifier.
    using TMarcarLida = std::function<void(const QString &chatId)>;

    explicit TBotManager(QObject *AOwner = nullptr);
    ~TBotManager() override;

    QString SenhaADM;
    int Simultaneos = kSimultaneosPadrao;
    int TempoInatividade = TBotConversa::kTempoInatividadePadrao;
    TNotifyConversa OnInteracao;

    using TListaConversas = std::list<std::unique_ptr<TBotConversa>>;
    // All conversations in order of arrival (waiting ones included).
    const TListaConversas &Conversas() const { return m_conversas; }

    // The main window's rule for an answer that ends a new conversation: a whole number,
    // also between asterisks ("*2*": the first and last characters are dropped when the
    // first is "*").
    static bool RespostaNumerica(const QString &Resposta);

    // Takes in one unread chat list, marking each person's chat read through the engine.
    void AdministrarChatList(RAdivov &AInject, const TChatList &AChats);
    void AdministrarChatList(const TMarcarLida &marcarLida, const TChatList &AChats);
    void ProcessarResposta(const TMessagesClass &AMessagem);
    TBotConversa *BuscarConversa(const QString &AID) const;
    TBotConversa *NovaConversa(const TMessagesClass &AMessage);
    TBotConversa *BuscarConversaEmEspera() const;
    TBotConversa *AtenderProximoEmEspera();
    void ProcessarInteracao(TBotConversa *Conversa);
    void ConversaSituacaoAlterada(TBotConversa *Conversa);

    // Ended conversations not destroyed yet (held until the callbacks using them returned).
    std::size_t ConversasADestruir() const { return m_descartadas.size(); }

private:
    class Uso;
    void remover(TBotConversa *Conversa);
    void promoverEmEspera();
    void destruirDescartadas();

    TListaConversas m_conversas;
    // Where each conversation is in m_conversas, and the first one of each identifier: with
    // thousands waiting, neither a look-up nor an ending walks the list.
    QHash<const TBotConversa *, TListaConversas::iterator> m_posicao;
    QHash<QString, TBotConversa *> m_porId;
    int m_duplicadas = 0; // conversations not in m_porId because an earlier one has their ID
    std::vector<std::unique_ptr<TBotConversa>> m_descartadas;
    int m_profundidade = 0;
    bool m_destruicaoAgendada = false;
    // Promotions owed while one is under way: ending a promoted contact promotes the next in
    // a loop, not by recursion, so a long queue of numeric answers cannot exhaust the stack.
    bool m_promovendo = false;
    int m_promocoesDevidas = 0;
};
