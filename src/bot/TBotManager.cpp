#include "bot/TBotManager.h"

#include "engine/RAdivov.h"
#include "model/TChatList.h"
#include "model/TMessagesClass.h"

#include <QDebug>
#include <QRegularExpression>
#include <algorithm>
#include <exception>

// Counts the calls under way; the outermost one destroys the conversations that ended meanwhile.
class TBotManager::Uso
{
public:
    explicit Uso(TBotManager &m) : m_manager(m) { ++m_manager.m_profundidade; }
    ~Uso()
    {
        if (--m_manager.m_profundidade == 0)
            m_manager.destruirDescartadas();
    }
    Uso(const Uso &) = delete;
    Uso &operator=(const Uso &) = delete;

private:
    TBotManager &m_manager;
};

TBotManager::TBotManager(QObject *AOwner) : QObject(AOwner)
{
}

TBotManager::~TBotManager()
{
    // Conversations first: none may call back into a half-destroyed manager.
    for (auto &c : m_conversas)
        c->OnSituacaoAlterada = nullptr;
    m_posicao.clear();
    m_porId.clear();
    m_conversas.clear();
    m_descartadas.clear();
}

void TBotManager::AdministrarChatList(RAdivov &AInject, const TChatList &AChats)
{
    AdministrarChatList([&AInject](const QString &id) { AInject.ReadMessages(id); }, AChats);
}

void TBotManager::AdministrarChatList(const TMarcarLida &marcarLida, const TChatList &AChats)
{
    Uso uso(*this);
    for (const auto &chat : AChats.result) {
        if (!chat || chat->isGroup)
            continue;
        // One chat the page would not mark read must not cost the others their turn.
        try {
            if (marcarLida)
                marcarLida(chat->id);
        } catch (const std::exception &e) {
            qWarning("bot: marking chat %s read failed: %s", qUtf8Printable(chat->id), e.what());
        }
        if (chat->messages.empty() || !chat->messages.front())
            continue;
        const TMessagesClass &message = *chat->messages.front();
        if (message.self == QLatin1String("in"))
            ProcessarResposta(message);
    }
}

void TBotManager::ProcessarResposta(const TMessagesClass &AMessagem)
{
    if (!AMessagem.sender)
        return;
    Uso uso(*this);
    TBotConversa *conversa = BuscarConversa(AMessagem.sender->id);
    const bool nova = !conversa;
    if (nova)
        conversa = NovaConversa(AMessagem);
    // A new conversation always takes its first message in, whatever its time: left without
    // a running timer it would hold its place for ever.
    if (!nova && conversa->IDMensagem == AMessagem.t)
        return; // already taken in
    conversa->IDMensagem = AMessagem.t;
    conversa->Resposta = AMessagem.body;
    conversa->type = AMessagem.type;
    if (AMessagem.chat && AMessagem.chat->contact)
        conversa->UrlImgProfile = AMessagem.chat->contact->profilePicThumb;
    conversa->deprecatedMms3Url = AMessagem.deprecatedMms3Url;
    conversa->mediaKey = AMessagem.mediaKey;
    conversa->filename = AMessagem.filename;
    if (AMessagem.lat != 0.0 && AMessagem.lng != 0.0) {
        conversa->Lat = AMessagem.lat;
        conversa->Lng = AMessagem.lng;
    }
    conversa->ReiniciarTimer();
    ProcessarInteracao(conversa);
}

bool TBotManager::RespostaNumerica(const QString &Resposta)
{
    QString texto = Resposta;
    if (texto.startsWith(QLatin1Char('*')))
        texto = texto.mid(1, texto.size() - 2);
    static const QRegularExpression inteiro(QStringLiteral("^[+-]?[0-9]+$"));
    if (!inteiro.match(texto).hasMatch())
        return false;
    bool ok = false;
    texto.toInt(&ok, 10);
    return ok;
}

TBotConversa *TBotManager::BuscarConversa(const QString &AID) const
{
    return m_porId.value(AID, nullptr);
}

TBotConversa *TBotManager::NovaConversa(const TMessagesClass &AMessage)
{
    Uso uso(*this);
    const bool haVaga = static_cast<qint64>(m_conversas.size()) < Simultaneos;
    auto nova = std::make_unique<TBotConversa>();
    TBotConversa *conversa = nova.get();
    // An empty password (none set, or one that could not be decrypted) admits nobody.
    const bool adm = !SenhaADM.isEmpty() && AMessage.body == SenhaADM;
    conversa->TipoUsuario = adm ? tpAdm : tpCliente;
    conversa->setTempoInatividade(TempoInatividade);
    if (AMessage.sender) {
        const TSenderClass &sender = *AMessage.sender;
        conversa->m_id = sender.id;
        const qsizetype arroba = sender.id.indexOf(QLatin1Char('@'));
        conversa->Telefone = arroba < 0 ? QString() : sender.id.left(arroba);
        conversa->Nome = sender.pushname.isEmpty() ? sender.formattedName : sender.pushname;
    }
    conversa->OnSituacaoAlterada = [this](TBotConversa *c) { ConversaSituacaoAlterada(c); };
    m_conversas.push_back(std::move(nova));
    m_posicao.insert(conversa, std::prev(m_conversas.end()));
    if (m_porId.contains(conversa->m_id))
        ++m_duplicadas; // NovaConversa called directly for a contact already here
    else
        m_porId.insert(conversa->m_id, conversa);
    conversa->setSituacao(haVaga || adm ? saNova : saEmEspera);
    return conversa;
}

TBotConversa *TBotManager::BuscarConversaEmEspera() const
{
    for (const auto &c : m_conversas)
        if (c->Situacao() == saEmEspera)
            return c.get();
    return nullptr;
}

TBotConversa *TBotManager::AtenderProximoEmEspera()
{
    Uso uso(*this);
    TBotConversa *conversa = BuscarConversaEmEspera();
    if (!conversa)
        return nullptr;
    conversa->setSituacao(saNova);
    conversa->ReiniciarTimer();
    ProcessarInteracao(conversa);
    return conversa;
}

void TBotManager::ProcessarInteracao(TBotConversa *Conversa)
{
    Uso uso(*this);
    if (OnInteracao)
        OnInteracao(Conversa);
}

void TBotManager::ConversaSituacaoAlterada(TBotConversa *Conversa)
{
    if (!Conversa || (Conversa->Situacao() != saInativa && Conversa->Situacao() != saFinalizada))
        return;
    const auto registrada = [&] { return m_posicao.contains(Conversa); };
    // A conversation that already ended (a stale reference changed again) is not ended twice.
    if (!registrada())
        return;
    Uso uso(*this);
    if (OnInteracao)
        OnInteracao(Conversa);
    // The handler may have ended it another way meanwhile; that call removed and promoted.
    if (!registrada())
        return;
    remover(Conversa);
    promoverEmEspera();
}

void TBotManager::remover(TBotConversa *Conversa)
{
    const auto pos = m_posicao.constFind(Conversa);
    if (pos == m_posicao.cend())
        return;
    const auto it = *pos;
    m_posicao.erase(pos);
    Conversa->pararTimer();
    m_descartadas.push_back(std::move(*it));
    m_conversas.erase(it);
    if (m_porId.value(Conversa->m_id) != Conversa) {
        --m_duplicadas;
        return;
    }
    m_porId.remove(Conversa->m_id);
    if (m_duplicadas == 0)
        return;
    for (const auto &c : m_conversas)
        if (c->m_id == Conversa->m_id) {
            m_porId.insert(c->m_id, c.get());
            --m_duplicadas;
            return;
        }
}

void TBotManager::promoverEmEspera()
{
    ++m_promocoesDevidas;
    if (m_promovendo)
        return; // the loop below, further up the stack, takes it
    m_promovendo = true;
    struct Saida
    {
        TBotManager &m;
        ~Saida()
        {
            m.m_promovendo = false;
            m.m_promocoesDevidas = 0; // also when a handler threw
        }
    } saida{*this};
    while (m_promocoesDevidas > 0) {
        --m_promocoesDevidas;
        AtenderProximoEmEspera();
    }
}

void TBotManager::destruirDescartadas()
{
    // A conversation still inside its own timer callback waits for the next turn of the loop.
    std::erase_if(m_descartadas, [](const auto &c) { return !c->EmUso(); });
    if (m_descartadas.empty() || m_destruicaoAgendada)
        return;
    m_destruicaoAgendada = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_destruicaoAgendada = false;
            if (m_profundidade == 0)
                destruirDescartadas();
        },
        Qt::QueuedConnection);
}
