/*
 * Tests INI handling at two levels: IniFile parses and rewrites bytes in memory, and IniStore does
 * the same against a Config.ini on disk. The IniStore calls take no path; the disk tests create a
 * TestFolder first and then find Config.ini inside it, so that object has to exist before the
 * first read or write. Expected results are mostly whole byte strings, so spelling, spacing, blank
 * lines and line endings count as much as the values. The later tests cover input that is not
 * plain UTF-8: text in a readable encoding is loaded, while junk is renamed aside and the defaults
 * are returned.
 */
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(IniFile, KeepsUnknownLinesAndSpellingWhenChangingOneKey)
{
    const QByteArray before = "; comment\r\n[Other]\r\nA = 1\r\n\r\n[Configuracao "
                              "Server]\r\nServer Port=80\r\n\r\n[Tail]\r\nx=y\r\n";
    IniFile ini = IniFile::fromBytes(before);
    // The section is given in lower case and must match the existing [Configuracao Server], whose
    // spelling stays as it was; only 80 becomes 2024.
    ini.setValue("configuracao server", "Server Port", "2024");
    // No such section exists, so it is added at the end after a blank line. The two spaces that
    // end the key are written out too, giving "SSLPrivateKeyFile  =/k.pem".
    ini.setValue("Configuracao SSL", "SSLPrivateKeyFile  ", "/k.pem");
    // [Tail] is no longer the last section by now, so z=1 has to go in after x=y and not at the
    // end of the text.
    ini.setValue("Tail", "z", "1");
    EXPECT_EQ(
        ini.toBytes().toStdString(),
        "; comment\r\n[Other]\r\nA = 1\r\n\r\n[Configuracao Server]\r\nServer Port=2024\r\n\r\n"
        "[Tail]\r\nx=y\r\nz=1\r\n\r\n[Configuracao SSL]\r\nSSLPrivateKeyFile  =/k.pem\r\n");
}

TEST(IniFile, LooksUpKeysCaseInsensitivelyAndTrimsValues)
{
    // Spaces around the equals sign belong to neither key nor value, but the one inside "/a b" has
    // to survive.
    const IniFile ini = IniFile::fromBytes("[S]\nSSLPrivateKeyFile  =  /a b  \nKey=\n");
    EXPECT_EQ(ini.value("s", "sslprivatekeyfile"), QString("/a b"));
    // A key with nothing after the equals sign is present with an empty value; a missing key or
    // section gives an empty optional instead.
    EXPECT_EQ(ini.value("S", "Key"), QString(""));
    EXPECT_FALSE(ini.value("S", "Missing").has_value());
    EXPECT_FALSE(ini.value("Nope", "Key").has_value());
}

TEST(IniFile, ReadsWindows1252WhenTheFileIsNotUtf8)
{
    // 0xE3 followed by "o" is not valid UTF-8, which brings in the Windows-1252 reading. The 0x80
    // tells that code page from Latin-1: it is the euro sign in the first and a control character
    // in the second.
    const IniFile ini = IniFile::fromBytes("[S]\nName=Jo\xe3o \x80\n");
    EXPECT_EQ(ini.value("S", "Name"), QString::fromUtf8("João €"));
}

TEST(IniFile, RefusesLineBreaksThatWouldForgeKeys)
{
    IniFile ini;
    // Written as it is, this value would be read back as a new section [Other] holding x=1.
    EXPECT_THROW(ini.setValue("S", "k", "v\n[Other]\nx=1"), std::invalid_argument);
    EXPECT_THROW(ini.setValue("S", "k\r", "v"), std::invalid_argument);
    // The check comes before any change: a refused call does not even leave an empty section S
    // behind.
    EXPECT_TRUE(ini.sections().isEmpty());
}

TEST(IniFile, SurvivesGarbage)
{
    // The length is passed because the data starts with a NUL, where a plain C string would end.
    const IniFile ini = IniFile::fromBytes(QByteArray("\0\xff[=]]\n==\n[\nkey\n", 16));
    IniFile copy = ini;
    copy.setValue("A", "b", "c");
    EXPECT_EQ(copy.value("A", "b"), QString("c"));
}

struct TypedCase
{
    const char *text;
    int integer;
    bool boolean;
};

TEST(IniStore, TypedReadsFallBackOnBadText)
{
    // The fallbacks are -1 and true, so "abc" and "" give exactly those. A number counts as true
    // unless it is zero, negative ones included, and spaces around it are ignored.
    const TypedCase cases[] = {{"2023", 2023, true}, {"0", 0, false},  {"abc", -1, true},
                               {"", -1, true},       {" 7 ", 7, true}, {"-3", -3, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(IniStore::toInteger(c.text, -1), c.integer) << c.text;
        EXPECT_EQ(IniStore::toBool(c.text, true), c.boolean) << c.text;
    }
}

TEST(IniStore, WritesKeepOtherSectionsOnDisk)
{
    TestFolder folder;
    folder.write("Config.ini", "[Mine]\nk=v\n");
    IniStore::writeInteger("Configuracao Server", "Server Port", 8080);
    IniStore::writeBool("Configuracao SSL", "SSLUsarSSL", true);
    EXPECT_EQ(folder.read("Config.ini").toStdString(),
              "[Mine]\nk=v\n\n[Configuracao Server]\nServer Port=8080\n\n[Configuracao "
              "SSL]\nSSLUsarSSL=1\n");
    // The default differs from the stored 8080, so a read that silently fell back would show.
    EXPECT_EQ(IniStore::readInteger("Configuracao Server", "Server Port", 2023), 8080);
    EXPECT_TRUE(IniStore::readBool("Configuracao SSL", "SSLUsarSSL", false));
}

TEST(IniStore, MissingFileReadsDefaults)
{
    TestFolder folder;
    EXPECT_EQ(IniStore::readInteger("Configuracao Server", "Server Port", 2023), 2023);
    EXPECT_EQ(IniStore::readString("X", "y", "d"), QString("d"));
}

TEST(IniStore, WritingWhatIsAlreadyThereLeavesTheFileUntouched)
{
    TestFolder folder;
    IniStore::writeString("Path Defines", "GPU", "1");
    const QString path = folder.file("Config.ini");
    // A new QFileInfo is built at each call, so no cached time is returned.
    const auto mtime = [&] { return QFileInfo(path).fileTime(QFileDevice::FileModificationTime); };
    // A full day back makes a rewrite visible however coarse the file system's timestamps are.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(path);
        // setFileTime needs an open file, and ReadWrite opens it without truncating the content.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    IniStore::writeString("Path Defines", "GPU", "1");
    // A change function that alters nothing must not cause a write either.
    IniStore::update([](IniFile &) {});
    EXPECT_EQ(mtime(), old);
    IniStore::writeString("Path Defines", "GPU", "0");
    EXPECT_NE(mtime(), old);
    EXPECT_EQ(IniStore::readString("Path Defines", "GPU", ""), "0");
    // A missing file is written even when the change adds nothing.
    QFile::remove(path);
    IniStore::update([](IniFile &) {});
    EXPECT_TRUE(QFileInfo::exists(path));
}

namespace {
// Deterministic junk: every byte value occurs, NULs included.
QByteArray junkBytes(int size)
{
    QByteArray bytes(size, '\0');
    quint32 state = 12345;
    for (char &b : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The byte is taken
        // from bits 16 to 23 because the lowest bits of such a generator repeat after very few
        // steps.
        state = state * 1103515245u + 12345u;
        b = char(state >> 16);
    }
    return bytes;
}

// Writes the byte order mark, then the two bytes of each code unit in the chosen order: "["
// (U+005B) becomes 5B 00 in little endian and 00 5B in big endian. ASCII text therefore has a NUL
// in every second byte.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

struct UnreadableCase
{
    const char *name;
    QByteArray bytes;
};

// Port 8090 is not the default 2023 used below, so a file that was decoded after all would be
// noticed.
const QString kIniText = QStringLiteral("[Configuracao Server]\r\nServer Port=8090\r\n");
} // namespace

TEST(IniStore, UnreadableFileIsKeptAsideAndTheDefaultsApply)
{
    const UnreadableCase cases[] = {
        {"64 KiB of junk", junkBytes(65536)},
        {"UTF-16 LE with BOM", utf16(kIniText, false)},
        {"UTF-16 BE with BOM", utf16(kIniText, true)},
        {"UTF-16 LE without BOM", utf16(kIniText, false).mid(2)},
        {"control characters without NUL", QByteArray("\x01\x02\x03[S]\x04\x05\x06=\x07\x08", 11)},
    };
    for (const auto &c : cases) {
        TestFolder folder;
        QStringList reports;
        // The lambda refers to this round's list, so it is taken off again at the end of the loop
        // body, before the list is destroyed.
        IniStore::setUnreadableReporter([&](const QString &m) { reports << m; });
        folder.write("Config.ini", c.bytes);
        // This first read is what finds the file unreadable and moves it; the checks below look at
        // its effects.
        EXPECT_EQ(IniStore::readInteger("Configuracao Server", "Server Port", 2023), 2023)
            << c.name;
        EXPECT_FALSE(QFile::exists(folder.file("Config.ini"))) << c.name;
        const QStringList aside = QDir(folder.path()).entryList({"Config.ini.ilegivel-*"});
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_TRUE(
            QRegularExpression(R"(^Config\.ini\.ilegivel-\d{8}-\d{6}$)").match(aside[0]).hasMatch())
            << aside[0].toStdString();
        EXPECT_EQ(folder.read(aside[0]), c.bytes) << c.name << ": the original is kept as it was";
        ASSERT_EQ(reports.size(), 1) << c.name;
        EXPECT_TRUE(reports[0].contains(aside[0])) << reports[0].toStdString();
        // The next write starts a fresh file instead of converting the junk.
        IniStore::writeString("Configuracao Server", "Server Port", "2024");
        EXPECT_EQ(folder.read("Config.ini"), "[Configuracao Server]\nServer Port=2024\n") << c.name;
        // The write found no file at the old name, so there was nothing further to report.
        EXPECT_EQ(reports.size(), 1) << c.name;
        IniStore::setUnreadableReporter(nullptr);
    }
}

TEST(IniStore, TextFilesOfBothEncodingsStillLoad)
{
    // In the mixed case a single wrong byte must not switch the whole file to Windows-1252, or
    // "Versão" would turn into "VersÃ£o" and its key would not be found. The last entry needs its
    // length of 47 because of the NUL in second place.
    const UnreadableCase cases[] = {
        {"Windows-1252", "[S]\r\nNome=Jo\xe3o\r\nVers\xe3o=4.1\r\n\x1a"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nNome=Jo\xc3\xa3o\nVers\xc3\xa3o=4.1\n"},
        {"UTF-8 with a stray Windows byte", "[S]\nNome=Jo\xe3o\nVers\xc3\xa3o=4.1\n"},
        {"tabs and a form feed", "[S]\n\tNome=Jo\xc3\xa3o\n\x0cVers\xc3\xa3o=4.1\n"},
        {"a stray NUL and control character",
         QByteArray("\x01\x00junk line\n[S]\nNome=Jo\xe3o\nVers\xe3o=4.1\n; comment\n", 47)},
    };
    for (const auto &c : cases) {
        TestFolder folder;
        folder.write("Config.ini", c.bytes);
        EXPECT_EQ(IniStore::readString("S", "Nome").toStdString(), "João") << c.name;
        // Here the accent is in the key, so the lookup works only if key names are decoded
        // correctly as well as values.
        EXPECT_EQ(IniStore::readString("S", "Versão").toStdString(), "4.1") << c.name;
        EXPECT_TRUE(QFile::exists(folder.file("Config.ini"))) << c.name;
    }
}

TEST(IniStore, AStrayByteDoesNotDuplicateAccentedKeys)
{
    TestFolder folder;
    // Written by us in UTF-8, then one value typed in a Windows editor.
    folder.write("Config.ini", "[Radivov Comp]\r\nRAdivov Vers\xc3\xa3o=1.0\r\n"
                               "CHROME Vers\xc3\xa3o=120\r\nObs=caf\xe9\r\n");
    IniStore::writeString("Radivov Comp", "RAdivov Versão", "2.0");
    IniStore::writeString("Radivov Comp", "CHROME Versão", "121");
    // Each accented key appears once, changed in place. The Obs line was not touched by either
    // call, yet its 0xE9 comes out as the UTF-8 pair C3 A9, because the whole file is written in
    // one encoding.
    EXPECT_EQ(folder.read("Config.ini").toStdString(),
              "[Radivov Comp]\r\nRAdivov Vers\xc3\xa3o=2.0\r\nCHROME Vers\xc3\xa3o=121\r\n"
              "Obs=caf\xc3\xa9\r\n");
}
