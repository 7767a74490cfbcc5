#include "engine/RAdivov.h"
#include "engine/RAdivovConfig.h"
#include "support/TestFolder.h"
#include "util/EngineError.h"
#include "util/IniStore.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
QString record(const char *key)
{
    // The fallback text keeps an entry that was never written apart from one stored as empty.
    return IniStore::readString("Path Defines", key, "<missing>");
}
} // namespace

TEST(RAdivovConfig, ConstructionPreparesTheAttachmentFolderAndRecordsIt)
{
    TestFolder folder;
    RAdivovConfig config;
    EXPECT_EQ(config.ReceiveAttachmentPath(), folder.path() + "Anexos/");
    EXPECT_TRUE(QDir(folder.file("Anexos")).exists());
    EXPECT_TRUE(config.ReceiveAttachmentAuto());
    EXPECT_EQ(record("Auto Receiver attached"), "-1");
    EXPECT_EQ(record("Auto Receiver attached Path"), folder.path());
    EXPECT_EQ(config.AutoDelay, 2500);
    EXPECT_EQ(config.Zoom(), -1);
    EXPECT_EQ(config.LowBatteryIs(), 30);
}

TEST(RAdivovConfig, ZoomIsStoredAsZoomOutStepsAndNotifiesEachChange)
{
    TestFolder folder;
    RAdivovConfig config;
    int notified = 0;
    config.OnNotificationCenter = [&](TTypeHeader h, const QString &, TResponseObject *o) {
        EXPECT_EQ(h, Th_AlterConfig);
        EXPECT_EQ(o, nullptr);
        ++notified;
    };
    const struct
    {
        int16_t write, stored;
        // Running total of notifications, not the number for this step.
        int notifications;
    } steps[] = {{3, -3, 1},  {9, -5, 2},  {-10, -5, 3}, {0, 0, 4},
                 {-2, -2, 5}, {-2, -2, 5}, {2, -2, 6}};
    for (const auto &s : steps) {
        config.SetZoom(s.write);
        EXPECT_EQ(config.Zoom(), s.stored) << s.write;
        EXPECT_EQ(notified, s.notifications) << s.write;
    }
}

TEST(RAdivovConfig, LowBatteryAcceptsFiveToNinety)
{
    TestFolder folder;
    RAdivovConfig config;
    for (int16_t bad : {4, 91, -1}) {
        EXPECT_THROW(config.SetLowBatteryIs(bad), EngineError) << bad;
        // A refused value must leave the default of 30 in place.
        EXPECT_EQ(config.LowBatteryIs(), 30);
    }
    config.SetLowBatteryIs(5);
    EXPECT_EQ(config.LowBatteryIs(), 5);
    config.SetLowBatteryIs(90);
    EXPECT_EQ(config.LowBatteryIs(), 90);
}

TEST(RAdivovConfig, AttachmentSettingsRecordTheirChanges)
{
    TestFolder folder;
    RAdivovConfig config;
    const QString previous = config.ReceiveAttachmentPath();
    config.SetReceiveAttachmentAuto(false);
    EXPECT_EQ(record("Auto Receiver attached"), "0");
    // Switching automatic receiving off and on again must not move the attachment folder.
    EXPECT_EQ(config.ReceiveAttachmentPath(), previous);
    config.SetReceiveAttachmentAuto(true);
    EXPECT_EQ(record("Auto Receiver attached"), "-1");
    EXPECT_EQ(config.ReceiveAttachmentPath(), previous);

    const QString other = folder.file("other");
    // Given without a final slash: the getter answers the path with /Anexos/ added, while the
    // record keeps the text as given.
    config.SetReceiveAttachmentPath(other);
    EXPECT_EQ(config.ReceiveAttachmentPath(), other + "/Anexos/");
    EXPECT_TRUE(QDir(other + "/Anexos").exists());
    EXPECT_EQ(record("Auto Receiver attached Path"), other);

    // A folder that cannot be made keeps the old path.
    folder.write("blocker", "a file");
    try {
        config.SetReceiveAttachmentPath(folder.file("blocker"));
        ADD_FAILURE() << "a file was accepted as a folder";
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.text().startsWith(QString::fromUtf8("Erro ao criar diretório em ")))
            << e.what();
    }
    EXPECT_EQ(config.ReceiveAttachmentPath(), other + "/Anexos/");
}

// "Recuperar Navegador": off by default, on by default when supervised; a value in the file wins.
TEST(RAdivovBrowserRecoveryTest, SupervisedTurnsTheDefaultOnAndTheFileWins)
{
    const struct
    {
        bool supervised;
        const char *ini;
        bool enabled;
    } cases[] = {
        {false, "", false},
        {true, "", true},
        {true, "[Configuracao Navegador]\r\nRecuperar Navegador=0\r\n", false},
        {false, "[Configuracao Navegador]\r\nRecuperar Navegador=1\r\n", true},
        {true, "[Configuracao Navegador]\r\nRecuperar Navegador=1\r\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.supervised << " " << c.ini);
        TestFolder folder;
        folder.write("Config.ini", c.ini);
        RAdivov::setBrowserRecoveryDefault(c.supervised);
        EXPECT_EQ(RAdivov::BrowserRecoveryEnabled(), c.enabled);
    }
    RAdivov::setBrowserRecoveryDefault(false);
}
