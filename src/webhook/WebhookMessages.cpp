/*
 * Flattens a chat list into one JSON record per incoming message. fromChatList walks the chats,
 * skips null entries and own messages, and has messageData build the record. Fields with several
 * possible sources take the first that has text.
 */
#include "webhook/WebhookMessages.h"

#include "model/TChatList.h"

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The order of the arguments is the order of preference; if all are empty, so is the result.
QString firstOf(std::initializer_list<QString> texts)
{
    for (const QString &t : texts)
        if (!t.isEmpty())
            return t;
    return {};
}

// One sign is enough: a "ptt" message counts as media even with both flags unset.
bool carriesMedia(const TMessagesClass &m)
{
    static const QStringList kinds = {"image", "video", "audio", "ptt", "document", "sticker"};
    return m.isMedia || m.isMMS || kinds.contains(m.type);
}

} // namespace

nlohmann::json WebhookMessages::messageData(const TChatClass &chat, const TMessagesClass &m)
{
    // May be null; the fallbacks below then use the message's own fields.
    const TSenderClass *sender = m.sender.get();
    nlohmann::json d;
    d["id"] = utf8(m.id);
    d["chat"] = utf8(firstOf({chat.id, m.chatId, m.from}));
    d["remetente"] = utf8(firstOf({sender ? sender->id : QString(), m.from}));
    d["nome"] = utf8(firstOf({sender ? sender->pushname : QString(), m.notifyName,
                              sender ? sender->formattedName : QString()}));
    d["tipo"] = utf8(m.type);
    d["grupo"] = m.isGroupMsg || chat.isGroup;
    // timestamp is used when t is exactly 0; the cast drops any fraction.
    d["momento"] = static_cast<std::int64_t>(m.t != 0.0 ? m.t : m.timestamp);
    if (carriesMedia(m)) {
        // The body of a media message is only its preview: the reference is what counts.
        d["texto"] = utf8(m.Caption);
        d["midia"] = {{"mimetype", utf8(m.mimetype)},
                      {"arquivo", utf8(m.filename)},
                      {"tamanho", static_cast<std::int64_t>(m.Size)},
                      {"caminho", utf8(m.directPath)},
                      {"hash", utf8(m.filehash)}};
    } else {
        d["texto"] = utf8(m.body);
    }
    return d;
}

std::vector<WebhookMessages::Message> WebhookMessages::fromChatList(const TChatList &chats)
{
    std::vector<Message> out;
    for (const auto &chat : chats.result) {
        if (!chat)
            continue;
        for (const auto &message : chat->messages) {
            if (!message || message->fromMe)
                continue;
            Message m;
            m.id = utf8(message->id);
            m.dados = messageData(*chat, *message);
            // Read back from the record so that both carry the same chat id, fallbacks included.
            m.chat = m.dados["chat"].get<std::string>();
            out.push_back(std::move(m));
        }
    }
    return out;
}
