// The destinations send and sendBase64 take: digits as people type them (after the "ddi"), a
// group id, or a complete chat id of the matching suffix. Everything else is the client's
// error: 400 with the event's own text, no engine call, nothing in the error log.
#include "rest/ApiTestServer.h"

#include <QDir>
#include <cctype>

namespace {

const std::string kDestinationForm = "Content-Type: application/x-www-form-urlencoded\r\n";
const std::string kDestinationJson = "Content-Type: application/json\r\n";

// The form value percent-encoded, so the table shows the text the client typed.
std::string formEncoded(const std::string &text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

const std::string kThreeHundredDigits(300, '9');
const std::string kInjectedRecipient = R"(11912345678"]);WAPI.sendSeen("PWNED12@c.us");//)";

struct DestinationRow
{
    const char *name;
    std::string kind; // "tipo_destinatario", "" for absent
    std::string ddi;  // "", for absent
    std::string recipient;
    std::string chatId; // what the engine gets; "" for refused
    std::string refusal = "Destinatario inválido";
};

void PrintTo(const DestinationRow &row, std::ostream *out)
{
    *out << row.name;
}

// The router's error reporter is what writes LogsErro: counted here instead of dropped.
class DestinationChecks : public ApiTestServer
{
protected:
    void SetUp() override
    {
        ApiTestServer::SetUp();
        server.router().setErrorReporter(
            [this](const std::string &, const TErrorInfo &) { ++reported; });
        link->state = Inject_Initialized;
    }

    void expectNothingLogged()
    {
        EXPECT_EQ(reported.load(), 0);
        EXPECT_TRUE(QDir(folder.file("LogsErro")).entryList(QDir::Files).isEmpty());
    }

    std::atomic<int> reported{0};
};

class SendDestinations : public DestinationChecks,
                         public ::testing::WithParamInterface<DestinationRow>
{
};

} // namespace

TEST_P(SendDestinations, TakenOrRefusedAndNeverLogged)
{
    const DestinationRow &row = GetParam();
    std::string form = "destinatario=" + formEncoded(row.recipient) + "&mensagem=oi";
    if (!row.kind.empty())
        form += "&tipo_destinatario=" + formEncoded(row.kind);
    if (!row.ddi.empty())
        form += "&ddi=" + formEncoded(row.ddi);
    const auto reply = authed("POST", "/send", form, kDestinationForm);
    if (row.chatId.empty()) {
        EXPECT_EQ(reply.result_int(), 400);
        EXPECT_EQ(reply.body(), error(400, row.refusal));
        EXPECT_TRUE(link->calls().empty());
    } else {
        EXPECT_EQ(reply.result_int(), 200);
        EXPECT_EQ(reply.body(), content("Mensagem processada"));
        EXPECT_EQ(link->calls(), std::vector<std::string>{"send " + row.chatId + "|oi"});
    }
    expectNothingLogged();
}

INSTANTIATE_TEST_SUITE_P(
    Send, SendDestinations,
    ::testing::Values(
        // Taken.
        DestinationRow{"Digits", "", "", "11912345678", "5511912345678@c.us"},
        DestinationRow{"InternationalTyped", "", "", "+55 (11) 91234-5678", "5511912345678@c.us"},
        DestinationRow{"PlusIgnoresTheDdi", "", "1", "+55 11 91234 5678", "5511912345678@c.us"},
        DestinationRow{"LocalTyped", "", "", "(11) 91234-5678", "5511912345678@c.us"},
        DestinationRow{"BlankInsideIsASeparator", "", "", "11 91234 5678", "5511912345678@c.us"},
        DestinationRow{"Dots", "", "", "11.91234.5678", "5511912345678@c.us"},
        DestinationRow{"OtherDdi", "", "+351", "912 345 678", "351912345678@c.us"},
        DestinationRow{"ShortestPerson", "", "1", "234567890", "1234567890@c.us"},
        DestinationRow{"LongestPerson", "", "1", "23456789012345", "123456789012345@c.us"},
        DestinationRow{"CompleteChatId", "", "", "5511912345678@c.us", "5511912345678@c.us"},
        DestinationRow{"CompleteChatIdOtherKindIsAContact", "7", "", "5511912345678@c.us",
                       "5511912345678@c.us"},
        DestinationRow{"GroupOldForm", "2", "55", "11912345678-1500000000",
                       "5511912345678-1500000000@g.us"},
        DestinationRow{"GroupCompleteId", "2", "", "120363012345678901@g.us",
                       "120363012345678901@g.us"},
        DestinationRow{"GroupCompleteOldForm", "2", "", "5511912345678-1500000000@g.us",
                       "5511912345678-1500000000@g.us"},
        DestinationRow{"ShortestGroup", "2", "1", "23456789012", "123456789012@g.us"},
        DestinationRow{"Broadcast", "3", "", "1571234567", "551571234567@broadcast"},
        DestinationRow{"BroadcastCompleteId", "3", "", "1571234567890@broadcast",
                       "1571234567890@broadcast"},
        // Refused.
        DestinationRow{"ScriptInjection", "", "", kInjectedRecipient, ""},
        DestinationRow{"ChatIdTwice", "", "", "5511912345678@c.us@c.us", ""},
        DestinationRow{"SuffixOfAnotherKind", "2", "", "5511912345678@c.us", ""},
        DestinationRow{"PersonSuffixForABroadcast", "3", "", "1571234567890@c.us", ""},
        DestinationRow{"UnknownSuffix", "", "", "5511912345678@lid", ""},
        DestinationRow{"SuffixAlone", "", "", "@c.us", ""},
        DestinationRow{"SeparatorsInACompleteId", "", "", "55 11 91234-5678@c.us", ""},
        DestinationRow{"ThreeHundredDigits", "", "", kThreeHundredDigits, ""},
        DestinationRow{"OneDigitTooMany", "", "1", "234567890123456", ""},
        DestinationRow{"OneDigitTooFew", "", "1", "23456789", ""},
        DestinationRow{"Letters", "", "", "abc", ""},
        DestinationRow{"LetterAfterDigits", "", "", "11912345678x", ""},
        DestinationRow{"NegativeNumber", "", "", "-5", ""},
        DestinationRow{"PlusInside", "", "", "11+912345678", ""},
        DestinationRow{"OnlySeparators", "", "", "+ ( ) - .", ""},
        DestinationRow{"FullWidthDigits", "", "", "１１９１２３４５６７８", ""},
        DestinationRow{"ArabicIndicDigits", "", "", "١١٩١٢٣٤٥٦٧٨", ""},
        DestinationRow{"Quote", "", "", "11912345678\"", ""},
        DestinationRow{"Backslash", "", "", "1191234\\5678", ""},
        DestinationRow{"GroupTooShort", "2", "55", "1203-99", ""},
        DestinationRow{"GroupTwoDashes", "2", "", "1191234-5678-1500000000", ""},
        DestinationRow{"GroupTypedWithBlanks", "2", "", "11912345678 - 1500000000", ""},
        DestinationRow{"GroupEmptyRun", "2", "", "11912345678-", ""},
        DestinationRow{"BroadcastTooShort", "3", "", "1234567", ""},
        // The "ddi": one to three digits, refused before the recipient.
        DestinationRow{"DdiFourDigits", "", "1000", "11912345678", "", "ddi inválido"},
        DestinationRow{"DdiHuge", "", "99999999999999999999", "11912345678", "", "ddi inválido"},
        DestinationRow{"DdiWithLetters", "", "55a", "11912345678", "", "ddi inválido"},
        DestinationRow{"DdiNegative", "", "-55", "11912345678", "", "ddi inválido"}),
    [](const auto &info) { return info.param.name; });

namespace {

struct JsonRow
{
    const char *name;
    std::string members; // JSON members before "mensagem"
    std::string chatId;  // "" for refused
    std::string refusal = "Destinatário inválido";
    bool contentEnvelope = true;
};

void PrintTo(const JsonRow &row, std::ostream *out)
{
    *out << row.name;
}

class Base64Destinations : public DestinationChecks, public ::testing::WithParamInterface<JsonRow>
{
};

} // namespace

TEST_P(Base64Destinations, TakenOrRefusedAndNeverLogged)
{
    const JsonRow &row = GetParam();
    const auto reply =
        authed("POST", "/sendBase64", "{" + row.members + R"(,"mensagem":"oi"})", kDestinationJson);
    if (row.chatId.empty()) {
        EXPECT_EQ(reply.result_int(), 400);
        EXPECT_EQ(reply.body(), row.contentEnvelope
                                    ? EnvelopeConteudo(400, MensagemJson(row.refusal))
                                    : error(400, row.refusal));
        EXPECT_TRUE(link->calls().empty());
    } else {
        EXPECT_EQ(reply.result_int(), 200);
        EXPECT_EQ(reply.body(), content("Mensagem processada"));
        EXPECT_EQ(link->calls(), std::vector<std::string>{"send " + row.chatId + "|oi"});
    }
    expectNothingLogged();
}

INSTANTIATE_TEST_SUITE_P(
    SendBase64, Base64Destinations,
    ::testing::Values(
        JsonRow{"Number", R"("destinatario":11912345678)", "5511912345678@c.us"},
        JsonRow{"Typed", R"("destinatario":"+55 (11) 91234-5678")", "5511912345678@c.us"},
        JsonRow{"SurroundingBlanksTrimmed", R"("destinatario":" 11912345678 ")",
                "5511912345678@c.us"},
        JsonRow{"CompleteChatId", R"("destinatario":"5511912345678@c.us")", "5511912345678@c.us"},
        JsonRow{"GroupId", R"("tipo_destinatario":2,"destinatario":"120363012345678901@g.us")",
                "120363012345678901@g.us"},
        JsonRow{"KindBelowOneIsAContact", R"("tipo_destinatario":-5,"destinatario":"11912345678")",
                "5511912345678@c.us"},
        JsonRow{"DdiAsNumber", R"("ddi":1,"destinatario":"2025550123")", "12025550123@c.us"},
        // Refused.
        JsonRow{"TooLargeForADouble", R"("destinatario":123456789012345678901234)", ""},
        JsonRow{"Float", R"("destinatario":11912345678.0)", ""},
        JsonRow{"NegativeNumber", R"("destinatario":-5)", ""},
        JsonRow{"Object", R"("destinatario":{"a":1})", ""},
        JsonRow{"Array", R"("destinatario":[11912345678])", ""},
        JsonRow{"Boolean", R"("destinatario":true)", ""},
        JsonRow{"Letters", R"("destinatario":"abc")", ""},
        JsonRow{"MinusFive", R"("destinatario":"-5")", ""},
        JsonRow{"FullWidthDigits", R"("destinatario":"\uff11\uff11\uff19\uff11\uff12\uff13")", ""},
        JsonRow{"ScriptInjection",
                R"("destinatario":"11912345678\"]);WAPI.sendSeen(\"PWNED12@c.us\");//")", ""},
        JsonRow{"ChatIdTwice", R"("destinatario":"5511912345678@c.us@c.us")", ""},
        JsonRow{"ThreeHundredDigits", "\"destinatario\":\"" + kThreeHundredDigits + "\"", ""},
        JsonRow{"DdiFourDigits", R"("ddi":1000,"destinatario":"11912345678")", "", "ddi inválido",
                false},
        JsonRow{"DdiZero", R"("ddi":0,"destinatario":"11912345678")", "", "ddi inválido", false},
        JsonRow{"DdiFloat", R"("ddi":55.5,"destinatario":"11912345678")", "", "ddi inválido",
                false}),
    [](const auto &info) { return info.param.name; });
