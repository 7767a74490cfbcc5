#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class TChatList;
class TChatClass;
class TMessagesClass;

// Turns the engine's unread-message answers into one "mensagem" event per incoming message.
class WebhookMessages
{
public:
    struct Message
    {
        std::string id; // the message's own id; empty when the page gave none
        std::string chat;
        nlohmann::json dados;
    };

    // Every message of every chat, except the account's own.
    static std::vector<Message> fromChatList(const TChatList &chats);
    // chat, sender, type, text or media reference, timestamp.
    static nlohmann::json messageData(const TChatClass &chat, const TMessagesClass &message);
};
