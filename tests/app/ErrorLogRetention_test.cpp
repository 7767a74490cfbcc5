// The error log keeps the files of the last N days: older ones go at start and once a period.
#include "app/ErrorLogRetention.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0, 0));

QString logName(const QDateTime &when)
{
    return QStringLiteral("LogErro_") + when.toString(QStringLiteral("dd-MM-yyyy-HH-mm-ss")) +
           QStringLiteral(".logErro");
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("Vex Divareva\r\n");
}

TEST(ErrorLogRetentionTest, RemovesOnlyOurFilesOlderThanTheDaysKept)
{
    const struct
    {
        const char *name;
        QString file;
        int days;
        bool kept;
    } cases[] = {
        {"one second inside 30 days", logName(kNow.addDays(-30).addSecs(1)), 30, true},
        {"one second beyond 30 days", logName(kNow.addDays(-30).addSecs(-1)), 30, false},
        {"a year old", logName(kNow.addYears(-1)), 30, false},
        {"today", logName(kNow.addSecs(-5)), 1, true},
        {"two days old, one kept", logName(kNow.addDays(-2)), 1, false},
        {"a year old, 0 keeps all", logName(kNow.addYears(-1)), 0, true},
        {"a name of another program", QStringLiteral("LogErro_notes.logErro"), 1, true},
        {"another suffix", QStringLiteral("LogErro_01-01-2020-00-00-00.txt"), 1, true},
        {"impossible date", QStringLiteral("LogErro_31-02-2020-00-00-00.logErro"), 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const QString logs = folder.file("LogsErro");
        touch(logs + '/' + c.file);
        const QString fresh = logs + '/' + logName(kNow);
        touch(fresh);
        const int removed = ErrorLogRetention::removeOlder(logs, c.days, kNow);
        EXPECT_EQ(QFileInfo::exists(logs + '/' + c.file), c.kept);
        EXPECT_EQ(removed, c.kept ? 0 : 1);
        EXPECT_TRUE(QFileInfo::exists(fresh)); // this second's file stays whatever the setting
    }
}

TEST(ErrorLogRetentionTest, TheSettingDefaultsTo30AndZeroKeepsAll)
{
    const struct
    {
        const char *ini;
        int days;
    } cases[] = {
        {"", 30},
        {"[Configuracao Log]\r\nDias Log=7\r\n", 7},
        {"[Configuracao Log]\r\nDias Log=0\r\n", 0},
        {"[Configuracao Log]\r\nDias Log=-3\r\n", 30},
        {"[Configuracao Log]\r\nDias Log=muitos\r\n", 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        TestFolder folder;
        folder.write("Config.ini", c.ini);
        EXPECT_EQ(ErrorLogRetention::keepDays(), c.days);
    }
}

// At creation it sweeps at once; then again each period (a day in the program).
TEST(ErrorLogRetentionTest, SweepsAtStartAndAgainEachPeriod)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao Log]\r\nDias Log=2\r\n");
    const QDateTime now = QDateTime::currentDateTime();
    const QString old = folder.file("LogsErro/" + logName(now.addDays(-3)));
    const QString recent = folder.file("LogsErro/" + logName(now.addDays(-1)));
    touch(old);
    touch(recent);

    ErrorLogRetention retention(std::chrono::milliseconds(50));
    EXPECT_FALSE(QFileInfo::exists(old)) << "not removed at start";
    EXPECT_TRUE(QFileInfo::exists(recent));

    const QString later = folder.file("LogsErro/" + logName(now.addDays(-10)));
    touch(later);
    QDeadlineTimer deadline(30000);
    while (QFileInfo::exists(later) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(QFileInfo::exists(later)) << "not removed by the periodic sweep";
    EXPECT_TRUE(QFileInfo::exists(recent));
}
} // namespace
