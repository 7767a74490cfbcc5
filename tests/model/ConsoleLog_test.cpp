#include "ConsoleLogCapture.h"
#include "model/ConsoleLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

const QDateTime kWhen(QDate(2024, 3, 5), QTime(14, 7, 9));

} // namespace

TEST(ConsoleLog, NamesOneFilePerHour)
{
    EXPECT_EQ(ConsoleLog::fileName("/logs/", kWhen), QString("/logs/ConsoleMessage240305_14.log"));
    // One hour after 14:07:09 is 15:07:09, so only the hour part of the name moves from 14 to 15.
    EXPECT_EQ(ConsoleLog::fileName("/logs/", kWhen.addSecs(3600)),
              QString("/logs/ConsoleMessage240305_15.log"));
}

TEST(ConsoleLog, FormatsRecordsInAscii)
{
    struct Case
    {
        const char *header;
        const char *text;
        const char *expected;
    };
    // An empty header also drops the " - " separator. Only the exact header CONSOLE gets an extra
    // blank line in front; CONSOLE IGNORADO does not.
    const Case cases[] = {
        {"", "v", "\r\n[05/03/24 14:07:09]  \r\nv"},
        {"TChatList", "{}", "\r\n[05/03/24 14:07:09 - TChatList]  \r\n{}"},
        {"CONSOLE", "x", "\r\n\r\n[05/03/24 14:07:09 - CONSOLE]  \r\nx"},
        {"CONSOLE IGNORADO", "carregando qrcode...",
         "\r\n[05/03/24 14:07:09 - CONSOLE IGNORADO]  \r\ncarregando qrcode..."},
        // Each character outside ASCII is one '?', also one outside the 16-bit range.
        {"ERRO ç", "ação € \xF0\x9F\x98\x80!", "\r\n[05/03/24 14:07:09 - ERRO ?]  \r\na??o ? ?!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConsoleLog::record(QString::fromUtf8(c.text), QString::fromUtf8(c.header), kWhen)
                      .toStdString(),
                  c.expected)
            << c.header;
}

TEST(ConsoleLog, AppendsToTheCurrentHoursFile)
{
    ConsoleLogCapture log;
    // The hour may turn while the test writes, so the file may carry the name of the time before
    // or after; either one is accepted.
    const QDateTime before = QDateTime::currentDateTime();
    WriteConsoleLog("primeira", "CONSOLE");
    WriteConsoleLog(QString::fromUtf8("segunda ä"));
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_FALSE(log.files().isEmpty());
    const QString first = ConsoleLog::fileName(log.folder(), before);
    const QString last = ConsoleLog::fileName(log.folder(), after);
    EXPECT_TRUE(QFile::exists(first) || QFile::exists(last));

    const QByteArray bytes = log.all();
    EXPECT_TRUE(bytes.startsWith("\r\n\r\n["));
    EXPECT_TRUE(bytes.contains(" - CONSOLE]  \r\nprimeira\r\n["));
    EXPECT_TRUE(bytes.endsWith("]  \r\nsegunda ?"));
}

TEST(ConsoleLog, WritesNothingWhenOffOrWithoutSettings)
{
    {
        ConsoleLogCapture off(false);
        WriteConsoleLog("x", "CONSOLE");
        EXPECT_TRUE(off.files().isEmpty());
        EXPECT_FALSE(ConsoleLog::isActive());
    }
    {
        TestFolder folder;
        // Active is set here, but the empty folder alone is enough to keep the log off.
        ConsoleLog::setSettingsProvider([] { return ConsoleLogSettings{QString(), true}; });
        WriteConsoleLog("x", "CONSOLE");
        EXPECT_FALSE(ConsoleLog::isActive());
        ConsoleLog::setSettingsProvider({});
    }
    EXPECT_FALSE(ConsoleLog::settings().has_value());
    WriteConsoleLog("x"); // no settings object: nothing, and no error
}

TEST(ConsoleLog, NeverRaisesWhenTheFolderCannotBeWritten)
{
    ConsoleLog::setSettingsProvider([] {
        // Folders cannot be created under /proc, so the write must fail. The log still counts as
        // active, because that reflects the settings and not the success of a write.
        return ConsoleLogSettings{"/proc/no-such-folder/deeper/", true};
    });
    WriteConsoleLog("x", "CONSOLE");
    EXPECT_TRUE(ConsoleLog::isActive());
    ConsoleLog::setSettingsProvider(
        []() -> ConsoleLogSettings { throw std::runtime_error("boom"); });
    // The exception from the provider must not reach the caller; it is treated like having no
    // settings.
    WriteConsoleLog("x", "CONSOLE");
    EXPECT_FALSE(ConsoleLog::settings().has_value());
    EXPECT_FALSE(ConsoleLog::isActive());
    ConsoleLog::setSettingsProvider({});
}

TEST(ConsoleLog, ConcurrentWritersKeepRecordsWhole)
{
    ConsoleLogCapture log;
    const QString line = QString(200, QChar('x'));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                WriteConsoleLog(line, "T");
        });
    for (auto &writer : writers)
        writer.join();
    const QByteArray bytes = log.all();
    // Neither the line nor the header contains '[', so each one opens a record. Four threads with
    // 50 records give 200, and the split adds one empty-bodied piece in front.
    const QList<QByteArray> records = bytes.split('[');
    EXPECT_EQ(records.size(), 201); // empty text before the first record
    // Every record starts with a line break, which the split leaves at the end of the one before
    // it. Only the last record may end directly with its text.
    for (qsizetype i = 1; i < records.size(); ++i)
        EXPECT_TRUE(records[i].endsWith("]  \r\n" + line.toLatin1() + "\r\n") ||
                    (i == records.size() - 1 && records[i].endsWith(line.toLatin1())));
}

TEST(ConsoleLog, DefaultFolderIsUnderTheApplicationFolder)
{
    TestFolder folder;
    EXPECT_EQ(ConsoleLog::defaultFolder(), folder.path() + "Log/");
}

// The page's answers quote messages and contacts: the log is the owner's only, whatever the
// umask, and a link planted in place of the hour's file receives nothing.
TEST(ConsoleLog, FilesAreTheOwnersOnlyAndLinksAreRefused)
{
    for (const mode_t mask : {mode_t(022), mode_t(000)}) {
        ConsoleLogCapture log;
        const mode_t old = ::umask(mask);
        WriteConsoleLog("com umask", "CONSOLE");
        ::umask(old);
        ASSERT_EQ(log.files().size(), 1) << mask;
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(log.folder() + log.files()[0]).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << mask;
    }
    ConsoleLogCapture log;
    QTemporaryDir outside;
    const QString target = outside.filePath("alvo");
    QFile(target).open(QIODevice::WriteOnly);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime &hour : {now, now.addSecs(3600)})
        ::symlink(QFile::encodeName(target).constData(),
                  QFile::encodeName(ConsoleLog::fileName(log.folder(), hour)).constData());
    WriteConsoleLog("não vai para o link", "CONSOLE");
    EXPECT_EQ(QFileInfo(target).size(), 0);
}
