/*
 * Checks how TCSVImport turns delimited text, from a string or a file, into a TTextTable whose
 * columns are named by the first line. The helpers read the table back and join it into bracketed
 * text, so a mismatch prints readably. Several expectations differ from common CSV rules: quotes
 * stay in the value, a leading separator shifts the fields left, and an empty line makes the whole
 * import fail.
 */
#include "util/TCSVImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using Rows = std::vector<QStringList>;

std::string show(const QStringList &list)
{
    return ("[" + list.join("|") + "]").toStdString();
}

QStringList columnsOf(const TTextTable &table)
{
    QStringList names;
    for (int c = 0; c < table.columnCount(); ++c)
        names << table.columnName(c);
    return names;
}

// Rows come out as wide as the table, so a short line appears padded with empty strings.
Rows rowsOf(const TTextTable &table)
{
    Rows rows;
    for (int r = 0; r < table.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table.columnCount(); ++c)
            row << table.value(r, c);
        rows.push_back(row);
    }
    return rows;
}

// A refused import expects no columns and no rows, even when earlier lines were good.
struct ImportCase
{
    const char *name;
    QString text;
    bool ok;
    QStringList columns;
    Rows rows;
};
} // namespace

TEST(TCSVImport, ImportsTextLineByLine)
{
    // Exactly as long as a column allows; the refused case adds one character.
    const QString longValue(TCSVImport::kColumnSize, 'v');
    // A blank goes between two adjacent separators before the split and is trimmed afterwards:
    // "1;;3" becomes "1; ;3" and yields 1, empty, 3. A leading separator has no pair, so ";2;3"
    // loses its first field and yields 2, 3, empty. Names differing only in case, such as a and A,
    // count as duplicates.
    const ImportCase cases[] = {
        {"simple", "a;b\n1;2", true, {"a", "b"}, {{"1", "2"}}},
        {"empty middle field", "a;b;c\n1;;3", true, {"a", "b", "c"}, {{"1", "", "3"}}},
        {"empty fields only", "a;b\n;;", true, {"a", "b"}, {{"", ""}}},
        {"leading separator shifts left", "a;b;c\n;2;3", true, {"a", "b", "c"}, {{"2", "3", ""}}},
        {"extra items ignored", "a;b\n1;2;3;4", true, {"a", "b"}, {{"1", "2"}}},
        {"double-quoted separator", "a;b\n\"x;y\";2", true, {"a", "b"}, {{"\"x;y\"", "2"}}},
        {"single-quoted separator", "a;b\n'x;y';2", true, {"a", "b"}, {{"'x;y'", "2"}}},
        {"other quote inside quotes", "a;b\n\"it's\";2", true, {"a", "b"}, {{"\"it's\"", "2"}}},
        {"unterminated quote runs to the end", "a;b\n\"x;2", true, {"a", "b"}, {{"\"x;2", ""}}},
        // The blank inserted between two separators applies inside quotes as well.
        {"pair inside quotes", "a;b\n\"x;;y\";2", true, {"a", "b"}, {{"\"x; ;y\"", "2"}}},
        {"blanks and controls trimmed; header loses leading blanks",
         "  a; b \r\n 1 ;\tx\t\r\n",
         true,
         {"a", "b "},
         {{"1", "x"}}},
        {"CR alone breaks lines", "a;b\r1;2\r3;4", true, {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        {"header only", "a;b\n", true, {"a", "b"}, {}},
        {"value of column size", "a\n" + longValue, true, {"a"}, {{longValue}}},
        {"value over column size refused", "a\n1\n" + longValue + "x", false, {}, {}},
        {"empty line refused, rest unread", "a;b\n1;2\n\n3;4", false, {}, {}},
        {"nothing", "", false, {}, {}},
        {"header without names", " ; ;\n1;2", false, {}, {}},
        {"duplicate column names", "a;A\n1;2", false, {}, {}},
    };
    for (const auto &c : cases) {
        TCSVImport csv;
        EXPECT_EQ(csv.ImportarCSV_viaTexto(c.text), c.ok) << c.name;
        EXPECT_EQ(show(columnsOf(csv.Registros())), show(c.columns)) << c.name;
        const Rows rows = rowsOf(csv.Registros());
        // Fatal on a mismatch, because the loop below uses the same index in both lists.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(show(rows[r]), show(c.rows[r])) << c.name << " row " << r;
    }
}

TEST(TCSVImport, ReadsTheScriptHeaderByColumnNameAndReusesTheSameTable)
{
    TCSVImport csv;
    // Taken before the first import and read after two of them, so Registros must go on returning
    // the same object.
    const TTextTable &table = csv.Registros();
    ASSERT_TRUE(csv.ImportarCSV_viaTexto(
        "Version_JS;Version_RAdivovMin;Version_CEF4Min\r\n3.2.1;4.0.4.0;78.3.0\r\n"));
    EXPECT_EQ(table.value(0, "version_radivovmin"), "4.0.4.0");
    EXPECT_EQ(table.value(0, "Version_CEF4Min"), "78.3.0");
    EXPECT_TRUE(table.value(0, "Missing").isEmpty());
    // A failed import empties the table a caller already holds.
    EXPECT_FALSE(csv.ImportarCSV_viaTexto("a;b\n\n"));
    EXPECT_EQ(table.columnCount(), 0);
    EXPECT_EQ(table.recordCount(), 0);
}

TEST(TCSVImport, UsesTheChosenSeparator)
{
    TCSVImport csv;
    EXPECT_EQ(csv.Separador(), QChar(';'));
    csv.SetSeparador(',');
    ASSERT_TRUE(csv.ImportarCSV_viaTexto("a,b;c\n1,,3"));
    EXPECT_EQ(show(columnsOf(csv.Registros())), "[a|b;c]");
    // "1,,3" gives 1, empty and 3, but there are two columns, so the 3 is dropped.
    EXPECT_EQ(show(rowsOf(csv.Registros())[0]), "[1|]");
    // A blank separator must not loop forever on runs of blanks.
    csv.SetSeparador(' ');
    ASSERT_TRUE(csv.ImportarCSV_viaTexto("a b\n1    2"));
    // Four blanks in a row act as one separator and leave no empty field between the values.
    EXPECT_EQ(show(rowsOf(csv.Registros())[0]), "[1|2]");
}

TEST(TCSVImport, ReadsFilesByByteOrderMarkElseUtf8ElseWindows1252)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString expected = QString::fromUtf8("Versão");
    const QByteArray utf8 = "name;x\nVers\xc3\xa3o;1\n";
    const QString text = QString::fromUtf8(utf8);
    // The mark's length is given, and the characters are copied straight from memory at two bytes
    // each, which is why the host's byte order matters.
    const QByteArray utf16 =
        QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()),
                                               text.size() * 2); // little-endian host
    // In the last file 0xE3 is followed by "o", which is not valid UTF-8, so it falls through to
    // Windows-1252.
    const std::pair<const char *, QByteArray> files[] = {
        {"utf8.csv", utf8},
        {"bom8.csv", "\xef\xbb\xbf" + utf8},
        {"bom16.csv", utf16},
        {"cp1252.csv", "name;x\r\nVers\xe3o;1\r\n"},
    };
    for (const auto &[name, bytes] : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed first so that the buffered bytes are on disk when the importer opens the file.
        file.close();
        TCSVImport csv;
        ASSERT_TRUE(csv.ImportarCSV_viaArquivo(file.fileName())) << name;
        // A byte order mark left in the text would show up at the front of the first column name.
        EXPECT_EQ(show(columnsOf(csv.Registros())), "[name|x]") << name;
        EXPECT_EQ(csv.Registros().value(0, "name"), expected) << name;
    }
}

TEST(TCSVImport, AMissingFileGivesFalseAndAnEmptyTable)
{
    QTemporaryDir dir;
    TCSVImport csv;
    // Fills the table first; otherwise the checks for emptiness would prove nothing.
    ASSERT_TRUE(csv.ImportarCSV_viaTexto("a\n1"));
    EXPECT_FALSE(csv.ImportarCSV_viaArquivo(dir.filePath("missing.csv")));
    EXPECT_EQ(csv.Registros().columnCount(), 0);
    EXPECT_EQ(csv.Registros().recordCount(), 0);
}
