/*
 * Tests the server port window, which displays the port held by Variaveis and, on save, converts
 * the text to an integer for both Variaveis and Config.ini. The fixture starts them at different
 * values, 8080 and 9999, so a test can tell which one was read or changed.
 */
#include "app/Variaveis.h"
#include "gui/TFrmConfigServer.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class ConfigServerWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window member already exists here, so the port and file are prepared before show()
        // rather than before construction.
        Variaveis::setPortaServidor(8080);
        m_folder.write("Config.ini", "[Configuracao Server]\nServer Port=9999\n");
        m_window.show();
    }
    void TearDown() override { IniStore::setFilePathForTesting({}); }

    QLineEdit *box() { return m_window.findChild<QLineEdit *>("edt_porta"); }
    void click(const char *name)
    {
        QTest::mouseClick(m_window.findChild<QPushButton *>(name), Qt::LeftButton);
    }

    TestFolder m_folder;
    TFrmConfigServer m_window;
};
} // namespace

TEST_F(ConfigServerWindow, ShowsThePortInUseAndTakesOnlyDigits)
{
    EXPECT_EQ(m_window.windowTitle(), QString::fromUtf8("Configuração do Servidor"));
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), "8080") << "the value in use, not the file's";

    box()->clear();
    QTest::keyClicks(box(), "1a2- b3x");
    EXPECT_EQ(box()->text(), "123");
    // Backspace turns 123 into 12, Left puts the cursor between the two digits, and Delete removes
    // the 2.
    QTest::keyClick(box(), Qt::Key_Backspace);
    QTest::keyClick(box(), Qt::Key_Left);
    QTest::keyClick(box(), Qt::Key_Delete);
    EXPECT_EQ(box()->text(), "1") << "editing keys still work";
}

TEST_F(ConfigServerWindow, SaveStoresTheBoxAsAnInteger)
{
    struct Case
    {
        const char *text;
        int port;
    };
    // Empty text and 99999999999, which is too large for a 32-bit int, are both saved as 0 instead
    // of being refused. A successful save hides the window, so each round shows it again.
    for (const Case c : {Case{"8443", 8443}, Case{"", 0}, Case{"99999999999", 0}}) {
        m_window.show();
        box()->setText(c.text);
        click("sbtnSalvar");
        EXPECT_EQ(m_window.result(), QDialog::Accepted) << c.text;
        EXPECT_FALSE(m_window.isVisible());
        EXPECT_EQ(Variaveis::PortaServidor(), c.port);
        EXPECT_EQ(m_folder.read("Config.ini").toStdString(),
                  "[Configuracao Server]\nServer Port=" + std::to_string(c.port) + "\n");
    }
}

TEST_F(ConfigServerWindow, CancelChangesNothing)
{
    box()->setText("1234");
    click("sbtnCancelar");
    EXPECT_EQ(m_window.result(), QDialog::Rejected);
    EXPECT_EQ(Variaveis::PortaServidor(), 8080);
    EXPECT_EQ(m_folder.read("Config.ini"), "[Configuracao Server]\nServer Port=9999\n");
}

TEST_F(ConfigServerWindow, WriteFailureKeepsTheWindowOpen)
{
    // The folder does not exist, so the write fails although 81 is a usable port; the window must
    // stay open without being accepted.
    IniStore::setFilePathForTesting(m_folder.file("missing/dir/Config.ini"));
    box()->setText("81");
    click("sbtnSalvar");
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_NE(m_window.result(), QDialog::Accepted);
}
