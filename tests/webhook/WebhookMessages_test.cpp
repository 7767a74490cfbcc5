/*
 * Exercises the flattening of a chat-list answer into webhook messages: JSON text becomes a
 * TChatList, and fromChatList turns that into one vector, in chat order, whose entries carry an
 * id, a chat and a JSON object with its own key names. One test follows a well-formed answer
 * through to its fields; the other feeds malformed answers and expects an empty vector.
 */
#include "model/TChatList.h"
#include "webhook/WebhookMessages.h"

#include <gtest/gtest.h>

TEST(WebhookMessages, OneEntryPerIncomingMessageWithChatSenderTypeAndTextOrMedia)
{
    const TChatList chats(QString::fromUtf8(R"({"result":[
      {"id":"5511988887777@c.us","isGroup":false,"messages":[
        {"id":"A1","type":"chat","body":"Olá, \"mundo\"","t":1700000000,"from":"5511988887777@c.us",
         "notifyName":"Ana","sender":{"id":"5511988887777@c.us","pushname":"Ana P"}},
        {"id":"A2","type":"image","body":"/9j/4AAQSkZJRgABAQ...","Caption":"foto","isMedia":true,
         "mimetype":"image/jpeg","filename":"f.jpg","Size":2048,"directPath":"/v/t62/x","t":1700000001,
         "from":"5511988887777@c.us"},
        {"id":"A3","type":"chat","body":"minha","fromMe":true,"t":1700000002}]},
      {"id":"1203630@g.us","isGroup":true,"messages":[
        {"id":"G1","type":"chat","body":"no grupo","isGroupMsg":true,"t":1700000003,
         "from":"1203630@g.us","sender":{"id":"5511977776666@c.us","pushname":"Bia"}}]},
      {"id":"empty@c.us","messages":[]}]})"));
    const auto messages = WebhookMessages::fromChatList(chats);
    // Four messages go in and three come out: A3 is marked fromMe and is left out, and the chat
    // with an empty list adds nothing. The check is fatal because the code below indexes up to 2.
    ASSERT_EQ(messages.size(), 3u);

    EXPECT_EQ(messages[0].id, "A1");
    EXPECT_EQ(messages[0].chat, "5511988887777@c.us");
    const auto &text = messages[0].dados;
    EXPECT_EQ(text["chat"], "5511988887777@c.us");
    EXPECT_EQ(text["remetente"], "5511988887777@c.us");
    // The sender's pushname wins over the message's own notifyName, "Ana".
    EXPECT_EQ(text["nome"], "Ana P");
    EXPECT_EQ(text["tipo"], "chat");
    EXPECT_EQ(text["texto"], "Olá, \"mundo\"");
    EXPECT_EQ(text["momento"], 1700000000);
    EXPECT_EQ(text["grupo"], false);
    EXPECT_FALSE(text.contains("midia"));

    // A media message carries its caption and reference, not the preview in its body.
    const auto &media = messages[1].dados;
    EXPECT_EQ(media["tipo"], "image");
    EXPECT_EQ(media["texto"], "foto");
    EXPECT_EQ(media["midia"]["mimetype"], "image/jpeg");
    EXPECT_EQ(media["midia"]["arquivo"], "f.jpg");
    EXPECT_EQ(media["midia"]["tamanho"], 2048);
    EXPECT_EQ(media["midia"]["caminho"], "/v/t62/x");
    // A2 has neither sender nor notifyName, yet the key must exist: operator[] on a const JSON
    // object requires it.
    EXPECT_EQ(media["nome"], "");

    const auto &group = messages[2].dados;
    EXPECT_EQ(group["chat"], "1203630@g.us");
    // In a group, "from" holds the group's id, so the author comes from sender.id.
    EXPECT_EQ(group["remetente"], "5511977776666@c.us");
    EXPECT_EQ(group["grupo"], true);
}

TEST(WebhookMessages, AnswerThatIsNotAChatListGivesNothing)
{
    // Each input breaks at a different depth: no text, no JSON, a result that is no list, messages
    // that are no list, and a top-level array.
    for (const char *text :
         {"", "not json", "{\"result\":\"x\"}", "{\"result\":[{\"messages\":7}]}", "[1,2,3]"})
        EXPECT_TRUE(WebhookMessages::fromChatList(TChatList(QString::fromUtf8(text))).empty())
            << text;
}
