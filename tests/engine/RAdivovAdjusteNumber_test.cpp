/*
 * Checks how typed phone numbers and chat identifiers are turned into the identifier sent to the
 * page, and how an identifier is masked for display. FormatIn returns the result and also leaves
 * the identifier, its type, its parts and a time in the object, so the tests read both. A rejected
 * input raises EngineError and leaves no identifier behind. The settings under test are plain
 * fields, set before the call they influence.
 */
#include "engine/RAdivovAdjusteNumber.h"
#include "util/EngineError.h"

#include <gtest/gtest.h>

namespace {
struct FormatInCase
{
    const char *input;
    const char *expected; // nullptr: fails with "Número inválido"
    TTypeNumber type;
};
} // namespace

TEST(RAdivovAdjusteNumber, FormatInWithBuiltInSettings)
{
    const FormatInCase cases[] = {
        {"(11) 91234-5678", "5511912345678@c.us", TypUndefined},
        {"1112345678", "551112345678@c.us", TypContact},
        {"5512345678", "5512345678@c.us", TypUndefined},
        {"1112345678@g.us", "551112345678@c.us", TypContact},
        {"5511912345678", "5511912345678", TypUndefined},
        {"5511912345678@c.us", "5511912345678@c.us", TypUndefined},
        {"120363012345678901@g.us", "120363012345678901@g.us", TypGroup},
        {"+55 11 1234-5678", "+55 11 1234-5678",
         TypUndefined}, // 12 digits: left for the operation to reject
        {"123456789", nullptr, TypUndefined},
        {"", nullptr, TypUndefined},
        {"abc\"</script>", nullptr, TypUndefined},
    };
    for (const auto &c : cases) {
        // A new object for each row, so an empty LastAdjuste after a rejection shows that the
        // failed call recorded nothing.
        RAdivovAdjusteNumber n;
        if (!c.expected) {
            try {
                n.FormatIn(c.input);
                ADD_FAILURE() << c.input << " was accepted";
            } catch (const EngineError &e) {
                EXPECT_EQ(e.text(), QString::fromUtf8("Número inválido")) << c.input;
            }
            EXPECT_TRUE(n.LastAdjuste().isEmpty());
            continue;
        }
        EXPECT_EQ(n.FormatIn(c.input), QString(c.expected)) << c.input;
        EXPECT_EQ(n.LastAdjuste(), QString(c.expected));
        EXPECT_EQ(n.LastType(), c.type) << c.input;
    }
}

TEST(RAdivovAdjusteNumber, RecordsTheContactPartsOnlyForAFullContactIdentifier)
{
    RAdivovAdjusteNumber n;
    n.FormatIn("551187654321@c.us"); // 17 characters
    EXPECT_EQ(n.LastType(), TypContact);
    EXPECT_EQ(n.LastDDI(), "55");
    EXPECT_EQ(n.LastDDD(), "11");
    EXPECT_EQ(n.LastNumber(), "87654321");
    EXPECT_TRUE(n.LastAdjustDt().isValid());

    // The object still holds the parts of the 17-character identifier; this call must clear them,
    // or callers would read the area code of an earlier number.
    n.FormatIn("5511987654321@c.us"); // 18 characters
    EXPECT_EQ(n.LastType(), TypUndefined);
    EXPECT_TRUE(n.LastDDI().isEmpty() && n.LastDDD().isEmpty() && n.LastNumber().isEmpty());
}

TEST(RAdivovAdjusteNumber, SettingsChangeTheCompletionRule)
{
    RAdivovAdjusteNumber strict;
    strict.AllowOneDigitMore = false;
    EXPECT_EQ(strict.FormatIn("1112345678"), "551112345678@c.us");
    // With the extra digit disallowed, 11 digits come back without prefix or suffix, while 10
    // digits are still completed.
    EXPECT_EQ(strict.FormatIn("11912345678"), "11912345678");

    RAdivovAdjusteNumber off;
    off.AutoAdjust = false;
    EXPECT_EQ(off.FormatIn("no digits"), "no digits");
    EXPECT_THROW(off.FormatIn(""), EngineError);
}

TEST(RAdivovAdjusteNumber, FormatOutMasks)
{
    RAdivovAdjusteNumber n;
    EXPECT_EQ(n.FormatOut("5511912345678"), "+55 (11) 9.1234-5678");
    EXPECT_EQ(n.FormatOut("551112345678"), "+55 (11) 1234-5678");
    // Missing digits become blanks: 123 fills three of the four places before the hyphen, and the
    // four after it stay empty.
    EXPECT_EQ(n.FormatOut("5511123"), "+55 (11) 123 -    ");
    EXPECT_EQ(n.FormatOut(""), "+ ()     -    ");
}
