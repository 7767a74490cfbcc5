/*
 * Tests the helpers for texts, scripts, versions, JSON, waiting and warnings. Most tests walk a
 * table of inputs with the exact output expected. The escaping tests also build every short text
 * over a small alphabet and judge the result with a checker and a reader written here, so they
 * don't depend on a table being right. The warning test changes the installed prompt and the
 * language, which ShowWarning picks up without being passed them, and sets both again before it
 * checks anything.
 */
#include "util/Helpers.h"
#include "util/TTranslatorInject.h"
#include "util/UserPrompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
struct TextCase
{
    QString input;
    QString expected;
};

// Comparing as std::string makes a failing test print readable UTF-8 text.
std::string show(const QString &s)
{
    return s.toStdString();
}

// Whether text can sit between double quotes in a script string literal without ending it early
// or leaving a dangling escape: every backslash starts one of the escapes we write, no bare quote
// and no raw line terminator.
bool isSafeStringBody(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '"' || c == '\r' || c == '\n')
            return false;
        if (c == '\\') {
            // A backslash at the very end would escape the quote that closes the literal.
            if (i + 1 >= text.size())
                return false;
            // Stepping over the escaped character keeps backslashes paired from the left: in two
            // backslashes and a quote, the backslashes belong together and the quote counts as
            // bare, so the text is refused.
            const QChar next = text[++i];
            if (next != '\\' && next != '"' && next != 'n')
                return false;
        }
    }
    return true;
}

// What a script reads from a string body made of the escapes above.
QString readScriptString(const QString &body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is copied as it stands.
        if (body[i] != '\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const QChar next = body[++i];
        // Only n changes its meaning; an escaped backslash or quote stands for itself. Two
        // backslashes and an n thus read as one backslash and the letter n, not as a line feed.
        out += next == 'n' ? QChar('\n') : next;
    }
    return out;
}
} // namespace

TEST(DataUriPrefixForFile, ChoosesTheHeaderFromTheExtension)
{
    // The extension is matched and written in lower case, and a dot in a folder name doesn't start
    // one. The match needs the whole extension: tif is found among the image kinds, while tiff
    // isn't and falls back to application.
    const TextCase cases[] = {
        {"clip.MP4", "data:application/mp4;base64,"},
        {"sound.ogg", "data:audio/ogg;base64,"},
        {"song.mp3", "data:audio/mp3;base64,"},
        {"movie.AVI", "data:video/avi;base64,"},
        {"movie.mpeg", "data:video/mpeg;base64,"},
        {"image.png", "data:image/png;base64,"},
        {"photo.JPG", "data:image/jpg;base64,"},
        {"photo.jpeg", "data:image/jpeg;base64,"},
        {"scan.tif", "data:image/tif;base64,"},
        {"scan.tiff", "data:application/tiff;base64,"},
        {"report.pdf", "data:application/pdf;base64,"},
        {"noextension", "data:application/;base64,"},
        {"folder.d/noextension", "data:application/;base64,"},
        {"C:\\dir.x\\file", "data:application/;base64,"},
        {"archive.tar.gz", "data:application/gz;base64,"},
        // Extensions match as parts of the kind names ("f_jpg", ..., "f_mp3"), images first.
        {"odd.f_", "data:image/f_;base64,"},
        {"odd.p", "data:image/p;base64,"},
        {"odd.3", "data:audio/3;base64,"},
        // Characters a MIME subtype cannot hold are dropped, so the header stays one token.
        {"x.p\"ng", "data:image/png;base64,"},
        {"a.x\"+alert(1)+\"", "data:application/x+alert1+;base64,"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(show(DataUriPrefixForFile(c.input)), show(c.expected)) << show(c.input);
}

TEST(DataUriPrefixForFile, CutsTheExtensionTo50Characters)
{
    // The letter q matches no known kind, so this takes the application fallback; 50 of the 60
    // letters stay.
    const QString ext(60, 'q');
    EXPECT_EQ(DataUriPrefixForFile("f." + ext), "data:application/" + ext.left(50) + ";base64,");
}

TEST(EscapeScriptText, FollowsTheReplacementSteps)
{
    // Line ends differ on purpose here: CR LF becomes the escape alone, a bare LF or a lower-case
    // br tag becomes a blank plus the escape, and a CR without LF vanishes. Typed backslashes are
    // doubled, so a typed \r stays two visible characters.
    const TextCase cases[] = {
        {"line1\r\nline2", "line1\\nline2"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\nb", "a \\nb"},
        {"a\rb", "ab"},
        {"a\r\r\nb", "a\\nb"},
        {"a\n\nb", "a \\n \\nb"},
        {"x<br>y<br />z<br/>w", "x \\ny \\nz \\nw"},
        {"<BR>", "<BR>"},
        {"typed \\r kept", "typed \\\\r kept"},
        {"C:\\reports\\relatorio.txt", "C:\\\\reports\\\\relatorio.txt"},
        {"c:\\dir\\new", "c:\\\\dir\\\\new"},
        {"trailing\\", "trailing\\\\"},
        {"\\\"", "\\\\\\\""},
        {"\\\r\n", "\\\\\\n"},
        {"\\\\r", "\\\\\\\\r"},
        {"</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QString escaped = EscapeScriptText(c.input);
        EXPECT_EQ(show(escaped), show(c.expected)) << show(c.input);
        // Checks the property apart from the table, so a wrong expected value can't hide an unsafe
        // result.
        EXPECT_TRUE(isSafeStringBody(escaped)) << show(c.input);
    }
}

TEST(EscapeScriptText, NeverLetsATextLeaveItsScriptString)
{
    // Every text of up to five characters over the characters that matter to the steps.
    const QChar alphabet[] = {'\\', 'r', 'n', '"', '\r', '\n', '<', 'b', '>', '/'};
    const int n = std::size(alphabet);
    for (int length = 1; length <= 5; ++length) {
        int total = 1;
        for (int i = 0; i < length; ++i)
            total *= n;
        // Each code is read as a number in base n whose digits pick the characters, lowest digit
        // first. With length 2, code 12 gives digits 2 and 1, the letters n and r. Length 5 alone
        // makes 100000 texts.
        for (int code = 0; code < total; ++code) {
            QString text;
            for (int i = 0, rest = code; i < length; ++i, rest /= n)
                text += alphabet[rest % n];
            const QString escaped = EscapeScriptText(text);
            // ASSERT stops at the first failure; EXPECT could print thousands of them.
            ASSERT_TRUE(isSafeStringBody(escaped)) << show(text) << " -> " << show(escaped);
        }
    }
}

TEST(EscapeScriptText, AScriptStringReadsBackTheTypedBackslashes)
{
    // Texts without line breaks or HTML breaks come back from the script string unchanged,
    // whatever backslashes, letters r and n, and quotes they hold (C:\reports included).
    const QChar alphabet[] = {'\\', 'r', 'n', '"', 'C', ':'};
    const int n = std::size(alphabet);
    for (int length = 1; length <= 6; ++length) {
        int total = 1;
        for (int i = 0; i < length; ++i)
            total *= n;
        for (int code = 0; code < total; ++code) {
            QString text;
            for (int i = 0, rest = code; i < length; ++i, rest /= n)
                text += alphabet[rest % n];
            // A typed backslash and n must come back as those two characters: escaping doubles the
            // backslash, and the reader then takes the pair as one backslash and leaves the n
            // alone.
            ASSERT_EQ(show(readScriptString(EscapeScriptText(text))), show(text));
        }
    }
}

TEST(ReplaceScriptTag, ReplacesEveryOccurrenceInAnyCase)
{
    const QString tmpl = "f(\"<#GROUP_ID#>\", \"<#group_id#>\", \"<#Group_Id#>\");";
    // The tag may be given with or without either angle bracket; the whole mark, brackets
    // included, is replaced in each form.
    for (const QString tag : {"#GROUP_ID#", "<#GROUP_ID#>", "<#GROUP_ID#", "#GROUP_ID#>"}) {
        // The call changes its first argument in place as well as returning it, so every tag form
        // needs a fresh copy of the template.
        QString script = tmpl;
        const QString result = ReplaceScriptTag(script, tag, "123@g.us");
        EXPECT_EQ(show(script), "f(\"123@g.us\", \"123@g.us\", \"123@g.us\");") << show(tag);
        EXPECT_EQ(result, script);
    }
}

TEST(ReplaceScriptTag, LeavesTheScriptAloneForAnEmptyTagAndDoesNotRescanTheValue)
{
    QString script = "a <#X#> b";
    EXPECT_EQ(show(ReplaceScriptTag(script, "", "v")), "a <#X#> b");
    // The value holds the mark itself. A replacement that searched its own output again would keep
    // finding it and never end.
    EXPECT_EQ(show(ReplaceScriptTag(script, "#X#", "<#X#><#X#>")), "a <#X#><#X#> b");
    QString other = "<#Y#>";
    EXPECT_EQ(show(ReplaceScriptTag(other, "#X#", "v")), "<#Y#>");
}

TEST(IsVersionAtLeast, ComparesPaddedComponents)
{
    struct Case
    {
        const char *minimum;
        const char *version;
        bool atLeast;
    };
    // Components are filled with zeros on the right to three digits and joined into one number,
    // with dots and commas alike as separators. So 1.2.30 reads as 100200300 and 1.2.4 as
    // 100200400, which makes 1.2.4 the later version, unlike a comparison number by number.
    const Case cases[] = {
        {"4.0.4.0", "4.0.4.0", true},
        {"4.0.4.0", "4,0,3,9", false},
        {"4,0,4,0", "4.0.4.1", true},
        {"1.2.30", "1.2.4", true}, // 30 weighs 300, 4 weighs 400
        {"1.2.4", "1.2.30", false},
        {"1.10", "1.1", true},  // 1 and 10 both read as 100
        {"1.0", "1.0.0", true}, // more components, longer number
        {"1.0.0", "1.0", false},
        {"78.3.0", "78.3.0", true},
        {"78.3.0", "78.2.99", false},
        {"1.2345", "1.234", true}, // cut to three characters
        {"abc", "0", true},        // unreadable counts as 0
        {"1", "abc", false},
        {"1", "1.0.0.0.0.0.0", false}, // 21 digits do not fit 64 bits: 0
        {"", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsVersionAtLeast(c.minimum, c.version), c.atLeast)
            << c.minimum << " vs " << c.version;
}

TEST(WaitPumpingMessages, WaitsAtLeastTheTimeAndServicesQueuedCalls)
{
    // The queued call holds a reference to this local, so it has to run before the test returns;
    // it can do so only if the wait processes events.
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_GE(WaitPumpingMessages(10), 10u);
    EXPECT_TRUE(ran);
    EXPECT_GE(WaitPumpingMessages(0), 1u); // always sleeps once
}

TEST(FormatJsonText, IndentsByFourBlanksKeepingKeyOrder)
{
    // Key b must stay before a, which a round trip through QJsonObject would not keep, since that
    // sorts its keys. The escape inside the string stays an escape, and é stays unescaped.
    EXPECT_EQ(show(FormatJsonText("{\"b\":1,\"a\":[true,null],\"c\":{\"d\":\"é\\n\"}}")),
              "{\n    \"b\": 1,\n    \"a\": [\n        true,\n        null\n    ],\n"
              "    \"c\": {\n        \"d\": \"é\\n\"\n    }\n}");
    EXPECT_EQ(show(FormatJsonText(" {} ")), "{}");
}

TEST(FormatJsonText, RefusesAnythingButOneObject)
{
    // A valid array, number or string is refused as well, and so is a second object after the
    // first.
    for (const char *bad : {"", "[1]", "1", "\"s\"", "null", "{", "{\"a\":}", "{} {}", "nope"})
        EXPECT_THROW(FormatJsonText(bad), std::runtime_error) << bad;
}

TEST(FormatJsonText, RefusesDeepNestingButCountsOnlyBracketsOutsideStrings)
{
    // For depth 3 this gives {"a":[[]]}: the object and two arrays.
    const auto nested = [](int depth) {
        // depth counts the outer object too
        return "{\"a\":" + QString(depth - 1, '[') + QString(depth - 1, ']') + "}";
    };
    EXPECT_NO_THROW(FormatJsonText(nested(kMaxJsonNesting)));
    EXPECT_THROW(FormatJsonText(nested(kMaxJsonNesting + 1)), std::runtime_error);
    // Input this deep must end in an exception and not exhaust the stack.
    EXPECT_THROW(FormatJsonText("{\"a\":" + QString(200000, '[')), std::runtime_error);
    const QString brackets(5000, '[');
    // The escaped quote between the two runs doesn't end the string. A counter that took it for
    // the end would count the second run as nesting.
    EXPECT_NO_THROW(FormatJsonText("{\"a\":\"" + brackets + "\\\"" + brackets + "\"}"));
}

TEST(KeepDigits, KeepsOnlyAsciiDigits)
{
    // Arabic-Indic and full-width digits are digits to Unicode, and so to QChar::isDigit, but are
    // dropped here.
    const TextCase cases[] = {
        {"+55 (11) 98765-4321", "5511987654321"},
        {"5511987654321@c.us", "5511987654321"},
        {QString::fromUtf8("١٢٣ abc ４"), ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(show(KeepDigits(c.input)), show(c.expected)) << show(c.input);
}

// The one trim of texts to be sent: Unicode blanks, line separators and control characters at
// both ends; what lies between, and invisible characters that are no blanks, stay.
TEST(TrimBlanksAndControls, TrimsBlanksAndControlsAtBothEndsOnly)
{
    // The blank after \x01 and \x7f also ends the hex escape; without it the a or b that follows
    // would be read as a further hex digit.
    const TextCase cases[] = {
        {QString::fromUtf8("\u00a0\u2028\t\r\n\x01 a \x7f b\u3000\u2029\x1f"),
         QString::fromUtf8("a \x7f b")},
        {QString::fromUtf8("\x0b\x0c\u0085\u2003"), ""},
        {QString::fromUtf8("\u200bzero-width\u200b"), QString::fromUtf8("\u200bzero-width\u200b")},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(show(TrimBlanksAndControls(c.input)), show(c.expected)) << show(c.input);
        // A text is blank exactly when trimming leaves nothing, so the two helpers must agree on
        // every input.
        EXPECT_EQ(IsBlankText(c.input), c.expected.isEmpty()) << show(c.input);
    }
}

namespace {
// Stores messages in a list owned by the test, because the prompt itself is handed over to
// UserPrompt::install. The list must outlive the prompt, which keeps only a reference to it.
class RecordingPrompt final : public UserPrompt
{
public:
    struct Record
    {
        Kind kind;
        QString title, text;
    };
    explicit RecordingPrompt(std::vector<Record> &log) : m_log(log) {}
    void message(Kind kind, const QString &title, const QString &text) override
    {
        m_log.push_back({kind, title, text});
    }
    bool confirm(const QString &, const QString &) override { return true; }

private:
    std::vector<Record> &m_log;
};
} // namespace

TEST(ShowWarning, HeadsTheMessageWithTheDeveloperNotice)
{
    std::vector<RecordingPrompt::Record> log;
    UserPrompt::install(std::make_unique<RecordingPrompt>(log));
    TTranslatorInject translator;
    translator.SetTranslator(TL_Portugues_BR);
    ShowWarning("script antigo");
    translator.SetTranslator(TL_English);
    ShowWarning("old script");
    // The language and the prompt are put back before the first ASSERT, which would leave the test
    // early on failure. A prompt still installed after that would refer to a list that no longer
    // exists.
    translator.SetTranslator(TL_Portugues_BR);
    UserPrompt::install(nullptr);

    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, UserPrompt::Kind::Warning);
    EXPECT_EQ(show(log[0].text), "Aviso ao Desenvolvedor VIA IDE\nscript antigo");
    EXPECT_EQ(show(log[1].text), "Developer notice (IDE)\nold script");
}
