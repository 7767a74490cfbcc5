/*
 * Checks how IniFile edits INI text in memory and how IniStore reads and writes Config.ini through
 * it. The in-memory tests parse bytes, change values and compare the text that comes out, so
 * layout and line endings count as well as values. The disk tests declare a TestFolder before
 * calling the store, because its static calls take no path and must find their file there.
 */
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(IniFile, KeepsUnknownLinesAndSpellingWhenChangingOneKey)
{
    const QByteArray before = "; comment\r\n[Other]\r\nA = 1\r\n\r\n[Configuracao "
                              "Server]\r\nServer Port=80\r\n\r\n[Tail]\r\nx=y\r\n";
    IniFile ini = IniFile::fromBytes(before);
    // Case differs from the header in the file, yet the line is replaced in place and the header
    // keeps its spelling.
    ini.setValue("configuracao server", "Server Port", "2024");
    // The two blanks ending the key are written out too, and the new section goes last, after a
    // blank line.
    ini.setValue("Configuracao SSL", "SSLPrivateKeyFile  ", "/k.pem");
    ini.setValue("Tail", "z", "1");
    EXPECT_EQ(
        ini.toBytes().toStdString(),
        "; comment\r\n[Other]\r\nA = 1\r\n\r\n[Configuracao Server]\r\nServer Port=2024\r\n\r\n"
        "[Tail]\r\nx=y\r\nz=1\r\n\r\n[Configuracao SSL]\r\nSSLPrivateKeyFile  =/k.pem\r\n");
}

TEST(IniFile, LooksUpKeysCaseInsensitivelyAndTrimsValues)
{
    const IniFile ini = IniFile::fromBytes("[S]\nSSLPrivateKeyFile  =  /a b  \nKey=\n");
    EXPECT_EQ(ini.value("s", "sslprivatekeyfile"), QString("/a b"));
    // An empty value still counts as present; a missing key or section gives no value at all.
    EXPECT_EQ(ini.value("S", "Key"), QString(""));
    EXPECT_FALSE(ini.value("S", "Missing").has_value());
    EXPECT_FALSE(ini.value("Nope", "Key").has_value());
}

TEST(IniFile, ReadsWindows1252WhenTheFileIsNotUtf8)
{
    // 0xE3 followed by "o" is not valid UTF-8, so the bytes are read as Windows-1252, where 0x80
    // is the euro sign.
    const IniFile ini = IniFile::fromBytes("[S]\nName=Jo\xe3o \x80\n");
    EXPECT_EQ(ini.value("S", "Name"), QString::fromUtf8("João €"));
}

TEST(IniFile, RefusesLineBreaksThatWouldForgeKeys)
{
    IniFile ini;
    EXPECT_THROW(ini.setValue("S", "k", "v\n[Other]\nx=1"), std::invalid_argument);
    EXPECT_THROW(ini.setValue("S", "k\r", "v"), std::invalid_argument);
    // The refusal must come before section S is created.
    EXPECT_TRUE(ini.sections().isEmpty());
}

TEST(IniFile, SurvivesGarbage)
{
    // The length of 16 is given because the leading NUL would otherwise end the text at once.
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
    // Fallbacks are -1 and true, so "abc" and "" give both, while "0" gives false and shows that
    // toBool reads its text.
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
    // The defaults passed differ from what was stored, so a failed read would show.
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
    // A new QFileInfo for each call, since one object caches the times it has read.
    const auto mtime = [&] { return QFileInfo(path).fileTime(QFileDevice::FileModificationTime); };
    // A day back, so a rewrite shows however coarse the file system's clock is.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    IniStore::writeString("Path Defines", "GPU", "1");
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
