/*
 * Builds the response classes from console text and checks what each constructor leaves in its
 * fields, in JsonString and TypeHeader, and in the log. Most classes map JSON members onto fields,
 * and a nested object made by the mapping starts plain, while one built from its own text also
 * gets child objects up front. Mapping errors are logged and swallowed, so a caller sees them only
 * as an empty JsonString. A few classes work differently: the group lists, the picture and the
 * incoming call take their values from the text in their own way, and the incoming call can throw.
 * ConsoleLogCapture collects the log output of the test that declares it.
 */
#include "ConsoleLogCapture.h"
#include "model/EResponseRejected.h"
#include "model/TButtonsClass.h"
#include "model/TChatList.h"
#include "model/TClassAllGroupContacts.h"
#include "model/TGetMeClass.h"
#include "model/TMediaDataClass.h"
#include "model/TResponseConsoleMessage.h"
#include "model/TResponseGetProfilePicThumb.h"
#include "model/TResponseMyNumber.h"
#include "model/TRetornoAllContacts.h"
#include "model/TRetornoAllGroupAdmins.h"
#include "model/TRetornoAllGroups.h"
#include "model/TReturnIncomingCall.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Gives an empty string when the file cannot be opened, so a missing fixture shows up as failed
// expectations on the mapped data and not as an error of its own.
QString fixture(const char *name)
{
    QFile file(QStringLiteral(RZ_TEST_DATA "/model/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ResponseClasses, MapsMembersIgnoringCaseAndUnknownMembers)
{
    // Keys are written in another case than the fields on purpose: "ID" fills id, "isme" fills
    // isMe and "EURL" fills eurl. The nested "unknown" object has no matching field and must be
    // passed over without stopping the mapping.
    TContactClass contact(R"({"ID":"1@c.us","NAME":"Ana","isme":true,"Labels":["a","b"],
                              "unknown":{"x":[1]},"profilePicThumbObj":{"EURL":"u"}})");
    EXPECT_EQ(contact.id, QString("1@c.us"));
    EXPECT_EQ(contact.name, QString("Ana")); // the contact's own "name" hides the base Name
    EXPECT_TRUE(contact.Name.isEmpty());
    EXPECT_TRUE(contact.isMe);
    // The key is absent from the text, so the field keeps its default.
    EXPECT_FALSE(contact.isMyContact);
    EXPECT_EQ(contact.labels, QStringList({"a", "b"}));
    ASSERT_TRUE(contact.profilePicThumbObj);
    EXPECT_EQ(contact.profilePicThumbObj->eurl, QString("u"));
    // JsonString is filled only when the mapping went through, which makes it the sign of success
    // here.
    EXPECT_FALSE(contact.JsonString.isEmpty());
}

TEST(ResponseClasses, BuildsTheOwnDataWithItsPreCreatedChildren)
{
    const QString text = fixture("get_me.json");
    // Stops at once on an unreadable fixture, since otherwise each expectation below would fail
    // for a reason that has nothing to do with the class.
    ASSERT_FALSE(text.isEmpty());
    TGetMeClass me(text);
    EXPECT_EQ(me.TypeHeader, Th_GetMe);
    EXPECT_EQ(me.battery, 87);
    EXPECT_TRUE(me.plugged);
    EXPECT_EQ(me.me, QString("5511988887777@c.us"));
    // Both pointers are dereferenced below, so a null one has to end the test here.
    ASSERT_TRUE(me.phone && me.status);
    EXPECT_EQ(me.phone->device_manufacturer, QString("Acme"));
    EXPECT_TRUE(me.status->status.isEmpty()); // absent in the JSON, but the object exists
    EXPECT_EQ(me.JsonString, text);

    // Code that walks nested objects must therefore check these pointers, because only the
    // constructor that takes text creates them.
    TGetMeClass plain; // as the mapping creates nested objects: no children
    EXPECT_FALSE(plain.phone || plain.status);
}

// An error does not roll back: "lc" comes before "plugged" by name and stays set, while "pushname"
// comes after it and is never reached. "yes" fails because plugged is a boolean.
TEST(ResponseClasses, MappingErrorKeepsTheFieldsFilledSoFarAndIsLogged)
{
    ConsoleLogCapture log;
    // Members are mapped in name order: "lc" is set before "plugged" fails.
    TGetMeClass me(R"({"name":"getMe","lc":"pt","plugged":"yes","pushname":"Ana"})");
    EXPECT_EQ(me.lc, QString("pt"));
    EXPECT_TRUE(me.pushname.isEmpty());
    // A failed mapping leaves both JsonString and TypeHeader at their defaults, even though the
    // text does carry the name "getMe".
    EXPECT_TRUE(me.JsonString.isEmpty());
    EXPECT_EQ(me.TypeHeader, Th_None);
    const QByteArray bytes = log.all();
    // The error entry is headed by the class name, and the text after it names the member that
    // failed.
    EXPECT_TRUE(bytes.contains(" - ERROR TGetMeClass]  \r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("plugged"));
}

TEST(ResponseClasses, TopLevelValueThatIsNotAnObjectIsAMappingError)
{
    ConsoleLogCapture log;
    // All four are valid JSON, so it is the mapping that refuses them and not the parser. The
    // constructor must not throw for any of them.
    for (const char *text : {"[1,2]", "\"x\"", "42", "null"}) {
        TChatList list(text);
        EXPECT_TRUE(list.JsonString.isEmpty()) << text;
        EXPECT_TRUE(list.result.empty());
    }
    // One entry for each of the four texts, so no failure is swallowed silently or logged twice.
    EXPECT_EQ(log.all().count("ERROR TChatList"), 4);
}

TEST(ResponseClasses, LogsEachParsedPayloadPrettyPrintedButNeverTheEnvelope)
{
    // Three objects share one capture: a payload that parses, an envelope, and a text that is no
    // JSON. Only the first may leave a trace.
    ConsoleLogCapture log;
    TResponseMyNumber number(R"({"result":"5511@c.us"})");
    TResponseConsoleMessage envelope(R"({"name":"getMyNumber","result":"{}"})");
    TResponseMyNumber notJson("carregando");
    const QByteArray bytes = log.all();
    // The log shows the payload as received, indented by four spaces, with the "@c.us" that the
    // result field itself no longer has.
    EXPECT_TRUE(bytes.contains(" - TResponseMyNumber]  \r\n{\n    \"result\": \"5511@c.us\"\n}"))
        << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("TResponseConsoleMessage"));
    EXPECT_FALSE(bytes.contains("carregando"));
}

TEST(ResponseClasses, ChatKindComesFromKindOnlyForAChatBuiltFromItsOwnText)
{
    // "chat" counts in any case and "group" gives TypGroup. The other inputs here, an unknown
    // kind, an empty one, a missing one and a text that is not JSON, end as TypList.
    const std::pair<const char *, TTypeNumber> cases[] = {
        {R"({"kind":"chat"})", TypContact},   {R"({"kind":"Chat"})", TypContact},
        {R"({"kind":"CHAT"})", TypContact},   {R"({"kind":"group"})", TypGroup},
        {R"({"kind":"broadcast"})", TypList}, {R"({"kind":""})", TypList},
        {R"({"id":"1@c.us"})", TypList},      {"not json", TypList},
    };
    // Comparing the names instead of the enum values makes a failure print a readable type.
    for (const auto &[text, expected] : cases)
        EXPECT_STREQ(TypeNumberName(TChatClass(text).KindTypeNumber()), TypeNumberName(expected))
            << text;

    // The same kinds inside a list stay TypUndefined, because the mapping creates these chats
    // plain and the number is worked out only for a chat built from its own text. Code that
    // handles list entries has to look at kind.
    TChatList list(R"({"result":[{"kind":"chat"},{"kind":"group"}]})");
    ASSERT_EQ(list.result.size(), 2u);
    for (const auto &chat : list.result) {
        EXPECT_EQ(chat->KindTypeNumber(), TypUndefined);
        EXPECT_FALSE(chat->contact || chat->lastReceivedKey || chat->groupMetadata);
    }
    // An empty object is enough to get the children, as they come from the constructor and not
    // from the JSON. presence is the exception and stays null until the text carries it.
    TChatClass own("{}");
    EXPECT_TRUE(own.contact && own.lastReceivedKey && own.groupMetadata);
    EXPECT_FALSE(own.presence);
}

TEST(ResponseClasses, OwnNumberKeepsTheDigitsBeforeTheAt)
{
    // The cut is at the first @, so "1@2@3" gives "1". Without an @ the result is empty and not
    // the whole text, so a caller can take an empty result as "no number".
    const std::pair<const char *, const char *> cases[] = {
        {R"({"result":"5511999990000@c.us"})", "5511999990000"},
        {R"({"result":"5511999990000"})", ""},
        {R"({"result":"@c.us"})", ""},
        {R"({"result":"1@2@3"})", "1"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TResponseMyNumber(text).result, QString(expected)) << text;
}

TEST(ResponseClasses, ChatListDropsTokensAndTheMessagesChatAndMediaData)
{
    ConsoleLogCapture log;
    // The tokens and the bulky parts of each message are removed before the mapping, which works
    // on the cleaned text, while JsonString keeps the text as it came.
    const QString text = fixture("chat_list_with_tokens.json");
    TChatList list(text);
    EXPECT_EQ(list.JsonString, text); // the original text, tokens included
    ASSERT_EQ(list.result.size(), 2u);
    const TChatClass &first = *list.result[0];
    EXPECT_EQ(first.unreadCount, 2.0);
    ASSERT_TRUE(first.contact);
    EXPECT_EQ(first.contact->name, QString("Ana"));
    ASSERT_EQ(first.messages.size(), 2u);
    // A null pointer means the mapping found no such member: nested messages get no children of
    // their own, so only a key in the mapped text could have created one.
    for (const auto &message : first.messages) {
        EXPECT_FALSE(message->chat) << message->id.toStdString();
        EXPECT_FALSE(message->mediaData) << message->id.toStdString();
    }
    // The sender of a message is not part of what is dropped, so its data still has to arrive.
    ASSERT_TRUE(first.messages[0]->sender);
    EXPECT_EQ(first.messages[0]->sender->pushname, QString("Ana"));
    EXPECT_EQ(list.result[1]->kind, QString("group"));
    // Neither the cleaning nor the mapping may have failed, since either one would log an entry
    // with this word.
    EXPECT_FALSE(log.all().contains("ERROR"));
}

TEST(ResponseClasses, CleaningErrorIsLoggedAndConstructionGoesOn)
{
    ConsoleLogCapture log;
    // The text is valid JSON, but the 7 stands where a message object is expected. The failed
    // cleaning does not end the construction: the mapping still runs, fills chat "a" and then
    // fails on chat "b", which gives the second log entry.
    TChatList list(R"({"result":[{"id":"a","tcToken":1},{"id":"b","messages":[7]}]})");
    EXPECT_EQ(log.all().count("ERROR TChatList"), 2); // the cleaning, then the mapping
    EXPECT_TRUE(list.JsonString.isEmpty());
    // A list can thus hold entries although its JsonString is empty, so a filled list alone does
    // not prove that the whole text was read.
    ASSERT_FALSE(list.result.empty()); // the first chat was mapped before the failure
    EXPECT_EQ(list.result[0]->id, QString("a"));
}

// Children are created one level deep: the message makes its mediaData, but that object is plain
// and has no preview of its own.
TEST(ResponseClasses, NestedMessageKeepsItsPreCreatedChildrenOnlyWhenBuiltFromItsText)
{
    TMessagesClass message(R"({"id":"m","buttons":[{"ID":"1","DisplayText":"Sim"}]})");
    ASSERT_TRUE(message.sender && message.chat && message.mediaData);
    EXPECT_FALSE(message.mediaData->preview); // pre-created children are plain
    ASSERT_EQ(message.buttons.size(), 1u);
    EXPECT_EQ(message.buttons[0]->DisplayText, QString("Sim"));

    // Given a text directly, this class creates preview but takes nothing from the text: type,
    // Name and JsonString stay empty although "name" and "type" are there.
    TMediaDataClass media(R"({"name":"x","type":"image"})");
    EXPECT_TRUE(media.preview);
    EXPECT_TRUE(media.type.isEmpty() && media.Name.isEmpty() && media.JsonString.isEmpty());
}

TEST(ResponseClasses, PresenceChatStatesAreTheListResult)
{
    // Both keys are present to show which one fills the list: the two entries of "chatstates"
    // arrive, and the single one under "result" is left out.
    TChatClass chat(R"({"presence":{"id":"p","chatstates":[{"mvffg":"a"},{"mvffg":"b"}],
                                   "result":[{"mvffg":"ignored"}]}})");
    ASSERT_TRUE(chat.presence);
    ASSERT_EQ(chat.presence->chatstates().size(), 2u);
    // Compares addresses: chatstates() hands out the result list itself and not a copy, so a
    // change through one is seen through the other.
    EXPECT_EQ(&chat.presence->chatstates(), &chat.presence->result);
    EXPECT_EQ(chat.presence->result[1]->mvffg, QString("b"));
}

TEST(ResponseClasses, GroupListsAreTakenApartIntoLines)
{
    TRetornoAllGroups groups(
        R"({"result":[{"id":"A","subject":"X"},{"id":"B","subject":"Y"},{"id":"C","subject":"Rapidos"}]})");
    // The lines do not match the groups one to one. A line ends after an id, so a subject shares
    // its line with the id of the next group, as in "X,B", and the last subject stands alone. The
    // letters "id" are dropped inside a subject too, which turns "Rapidos" into "Rapos".
    EXPECT_EQ(groups.Numbers(), QStringList({"A", "X,B", "Y,C", "Rapos"}));

    // Plain strings in the result give one line each, with nothing cut off.
    TRetornoAllGroupAdmins admins(R"({"result":["5511@c.us","5522@c.us"]})");
    EXPECT_EQ(admins.Numbers(), QStringList({"5511@c.us", "5522@c.us"}));

    // Text that is not JSON is split at line breaks, with \r\n, \n and \r each counting as one
    // break. The final \r adds no empty entry, and an empty text gives an empty list instead of
    // one empty line.
    EXPECT_EQ(TRetornoAllGroups("a\r\nb\nc\r").Numbers(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(TRetornoAllGroups("").Numbers().isEmpty());
}

TEST(ResponseClasses, ProfilePictureCutsTheBase64OutOfTheText)
{
    // Only what follows "base64," is kept. A text without that part, or with nothing after it,
    // gives an empty Base64 and no error.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"result":"data:image/png;base64,QUJD"})", "QUJD"},
        {R"({"result":"data:image/png;base64,"})", ""},
        {"short", ""},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        TResponseGetProfilePicThumb thumb(text);
        EXPECT_EQ(thumb.Base64, QString(expected)) << text;
        // The class does not go through the member mapping, so the base fields stay empty even
        // when a picture was found.
        EXPECT_TRUE(thumb.JsonString.isEmpty() && thumb.Name.isEmpty());
    }
}

// A string result is taken as it is, and an object becomes compact JSON text. The failures differ:
// text that is no JSON leaves contact empty, while valid JSON without a "result" member, or JSON
// that is not an object, throws EResponseRejected, so callers need to handle both.
TEST(ResponseClasses, IncomingCallTakesTheResultAsText)
{
    EXPECT_EQ(TReturnIncomingCall(R"({"result":"5511@c.us"})").contact, QString("5511@c.us"));
    EXPECT_EQ(TReturnIncomingCall(R"({"result":{"id":"x"}})").contact, QString(R"({"id":"x"})"));
    EXPECT_TRUE(TReturnIncomingCall("no json").contact.isEmpty());
    EXPECT_THROW(TReturnIncomingCall(R"({"other":1})"), EResponseRejected);
    EXPECT_THROW(TReturnIncomingCall("[1]"), EResponseRejected);
}

// The payload may arrive as a string holding JSON or as a real object. The string loses one level
// of escaping and the object is written out compactly, so result is JSON text in both cases and
// can be handed to a payload class.
TEST(ResponseClasses, EnvelopeKeepsThePayloadAsJsonText)
{
    const QString line = R"({"name":"getMe","result":"{\"result\":{\"me\":\"1@c.us\"}}"})";
    TResponseConsoleMessage envelope(line);
    EXPECT_EQ(envelope.TypeHeader, Th_GetMe);
    EXPECT_EQ(envelope.JsonString, line);
    EXPECT_EQ(envelope.result, QString(R"({"result":{"me":"1@c.us"}})"));

    TResponseConsoleMessage qr(R"({"name":"getQrCode","result":{"AQrCode":"data:x"}})");
    // The header comes from the lookup by name, where "getQrCode" resolves to the Form entry
    // because no header has exactly that name.
    EXPECT_EQ(qr.TypeHeader, Th_GetQrCodeForm);
    EXPECT_EQ(qr.result, QString(R"({"AQrCode":"data:x"})"));

    // An unknown name is no error: the header is Th_None and the payload is kept, so the caller
    // decides what to do with it.
    TResponseConsoleMessage unknown(R"({"name":"somethingNew","result":"abc"})");
    EXPECT_EQ(unknown.TypeHeader, Th_None);
    EXPECT_EQ(unknown.result, QString("abc"));
}

TEST(ResponseClasses, WritesItselfBackWithLowerCaseFirstLetters)
{
    TButtonsClass button(R"({"name":"x","ID":"1","DisplayText":"Sim"})");
    // Base fields come before the class's own, only the first letter is lowered ("ID" becomes
    // "iD"), and jsonString carries the source text as an escaped string. The comparison is exact,
    // so a changed field order or a new field breaks it.
    EXPECT_EQ(button.ToJsonString().toStdString(),
              R"({"jsonString":"{\"name\":\"x\",\"ID\":\"1\",\"DisplayText\":\"Sim\"}","name":"x",)"
              R"("typeHeader":"Th_None","injectWorking":false,"iD":"1","displayText":"Sim",)"
              R"("subtype":"","selectionId":""})");

    TChatClass chat(R"({"kind":"group","messages":[{"id":"m"}]})");
    const QString json = chat.ToJsonString();
    // Enums are written by name and not by number, nested messages carry their unset base fields
    // as well, and a null pointer is written as null instead of being left out.
    EXPECT_TRUE(json.contains(R"("kindTypeNumber":"TypGroup")"));
    EXPECT_TRUE(json.contains(R"("messages":[{"jsonString":"","name":"","typeHeader":"Th_None")"));
    EXPECT_TRUE(json.contains(R"("presence":null)"));

    // The result array is held as JSON text. Writing the object and reading it back must give the
    // same text, without another layer of quotes around it.
    auto contacts = TClassAllGroupContacts::FromJsonString(R"({"result":[{"id":"1@c.us"}]})");
    EXPECT_EQ(contacts->result, QString(R"([{"id":"1@c.us"}])"));
    EXPECT_EQ(TClassAllGroupContacts(contacts->ToJsonString()).result, contacts->result);
}

TEST(ResponseClasses, ConstructionDoesNotRunPendingEvents)
{
    // Pumping events inside a constructor would let another console line run in the middle of
    // routing this one.
    bool ran = false;
    // The queued connection matters: a direct call in this thread would run the lambda at once and
    // set ran before anything was constructed.
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    TChatList list(fixture("chat_list_with_tokens.json"));
    TResponseConsoleMessage envelope(R"({"name":"getMe","result":"{}"})");
    // This must not become a fatal ASSERT. Leaving the test here would keep the lambda queued with
    // a reference to a local variable that is gone. Processing the events afterwards also proves
    // that one was really waiting.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}
