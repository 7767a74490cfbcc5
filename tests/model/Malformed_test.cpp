#include "../../fuzz/model/ResponseExercise.h"
#include "ConsoleLogCapture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// For example, a depth of 2 with "[", "1" and "]" gives "[[1]]".
QString nested(int depth, const QString &open, const QString &inner, const QString &close)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

struct Malformed
{
    const char *what;
    QString text;
    bool jsonObject; // parses as a JSON object within the depth limit
    int rejected;    // refusals: the incoming call class and its kind, when "result" is missing
};

std::vector<Malformed> malformedInputs()
{
    const QString junkQr =
        QStringLiteral(R"({"name":"getQrCode","result":{"AQrCode":"data:image/png;base64,)") +
        QString(4000, QChar('%')) + QStringLiteral(R"("}})");
    // Text that does not parse gives no refusals, while valid JSON without a "result", such as
    // "[1,2]" or an object lacking it, gives two. The nesting cases bracket the depth limit: 300
    // levels are too many, 200 levels around an empty object still pass.
    return {
        {"empty", "", false, 0},
        {"plain text", "carregando qrcode...", false, 0},
        {"cut object", R"({"name":"getMe","result":)", false, 0},
        {"array", "[1,2]", false, 2},
        {"null", "null", false, 2},
        {"string", R"("x")", false, 2},
        {"deep arrays", QString(100000, QChar('[')), false, 0},
        {"too deep but valid", nested(300, R"({"a":)", "1", "}"), false, 0},
        {"deep results", nested(200, R"({"result":)", "{}", "}"), true, 0},
        {"deep message chats", nested(60, R"({"chat":{"messages":[)", "{}", "]}}"), true, 2},
        {"huge string", R"({"name":"getMe","result":")" + QString(300000, QChar('x')) + R"("})",
         true, 0},
        {"invalid utf-8", QString::fromUtf8("{\"name\":\"get\xff\xfeMe\",\"result\":\"\xc3\"}"),
         true, 0},
        {"lone surrogate", QStringLiteral("{\"name\":\"a") + QChar(0xD800) + "\"}", true, 2},
        {"escaped lone surrogate", R"({"name":"\ud800"})", false, 0},
        {"wrong types", R"({"name":5,"result":{"a":1},"messages":"x","kind":[1],"sender":"s"})",
         true, 0},
        {"result of numbers", R"({"result":[1,2,3]})", true, 0},
        {"messages not an array", R"({"result":[{"messages":5,"tcToken":1}]})", true, 0},
        {"message not an object", R"({"result":[{"messages":[1]}]})", true, 0},
        {"numbers out of range", R"({"battery":1e300,"t":-1e308,"fullHeight":4294967296})", true,
         2},
        {"number overflow", R"({"result":1e400})", false, 0},
        {"nul character", R"({"result":"a\u0000b","name":"\u0000"})", true, 0},
        {"nulls", R"({"result":null,"name":null,"labels":[null]})", true, 0},
        {"duplicate names", R"({"name":"a","name":"b","NAME":"getMe"})", true, 2},
        {"byte order mark", QString::fromUtf8("\xEF\xBB\xBF{\"result\":\"1@c.us\"}"), true, 0},
        {"junk QR code", junkQr, true, 0},
    };
}

} // namespace

TEST(Malformed, EveryClassSurvivesWithTheDocumentedOutcome)
{
    ConsoleLogCapture log;
    for (const Malformed &input : malformedInputs()) {
        SCOPED_TRACE(input.what);
        int built = 0;
        const int rejected =
            ResponseExercise::buildEveryClass(input.text, [&](const TResponseObject &o) {
                ++built;
                const QString json = ResponseExercise::writeBack(o);
                // Whatever went in, the object must write itself back as JSON that parses again.
                EXPECT_FALSE(QJsonDocument::fromJson(json.toUtf8()).isNull())
                    << o.className().toStdString();
                // Only classes with this base keep the text and a header type, so the others are
                // done after the write-back check.
                const auto *padrao = dynamic_cast<const TClassPadrao *>(&o);
                if (!padrao)
                    return;
                // The text given, or the inner part the kinds with a cut "result" get.
                EXPECT_TRUE(input.text.contains(padrao->JsonString));
                // Unusable input must leave no trace in the object: the text is dropped and the
                // type stays at none.
                if (!input.jsonObject) {
                    EXPECT_TRUE(padrao->JsonString.isEmpty()) << o.className().toStdString();
                    EXPECT_EQ(padrao->TypeHeader, Th_None) << o.className().toStdString();
                }
            });
        EXPECT_EQ(rejected, input.rejected);
        // Guards against a helper that calls back rarely or not at all, which would let the checks
        // above pass without running.
        EXPECT_GT(built, 40);
    }
    const QByteArray bytes = log.all();
    // Checked first because the ASCII test below would also succeed on an empty log.
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }));
}

TEST(Malformed, NonJsonLeavesNoLogRecord)
{
    ConsoleLogCapture log;
    // None of these texts parses as JSON. The log folder must hold no file at all, not even an
    // empty one.
    for (const char *text : {"", "abc", "{", "[[[", "{\"a\":1"})
        ResponseExercise::buildEveryClass(text, [](const TResponseObject &) {});
    EXPECT_TRUE(log.files().isEmpty());
}
