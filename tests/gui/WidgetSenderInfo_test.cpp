/*
 * Checks how a widget or object is described as the sender of an event: its kind, the window it
 * belongs to and the control that has the focus. The fixture shows a real settings window and puts
 * the focus on a known field, since the description depends on the live activation state.
 */
#include "app/TSenderInfo.h"
#include "gui/TFrmConfigSSL.h"
#include "gui/WidgetSenderInfo.h"
#include "support/TestFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class WidgetSender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.show();
        m_window.activateWindow();
        // Activation is reported asynchronously, so the test waits for it; without an active
        // window the focused control would not be named.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window, 10000));
        m_window.findChild<QLineEdit *>("edt_SSLCertFile")->setFocus();
    }

    TestFolder m_folder;
    TFrmConfigSSL m_window;
};
} // namespace

TEST_F(WidgetSender, ActiveWindowIsAFormWithItsFocusedControl)
{
    const TSenderInfo info = TSenderInfo::fromObject(&m_window);
    EXPECT_EQ(info.kind, TSenderInfo::Kind::Form);
    EXPECT_EQ(info.unitName, "RevivariZirizavu.View.FrmConfigSSL");
    EXPECT_EQ(info.className, "TFrmConfigSSL");
    EXPECT_EQ(info.formName, "FrmConfigSSL");
    EXPECT_EQ(info.formCaption, QString::fromUtf8("Configuração do Certificado SSL"));
    EXPECT_TRUE(info.formIsActive);
    ASSERT_TRUE(info.activeControl.has_value());
    EXPECT_EQ(info.activeControl->name, "edt_SSLCertFile");
    EXPECT_EQ(info.activeControl->className, "QLineEdit");
    EXPECT_EQ(info.activeControl->parentName, "FrmConfigSSL");
}

TEST_F(WidgetSender, WidgetsAndObjectsInsideAWindowAreOwnedByIt)
{
    // The timer is a child of a button, not of the window, so its owner can be found only by
    // walking up more than one parent.
    auto *timer = new QTimer(m_window.findChild<QPushButton *>("sbtnSalvar"));
    timer->setObjectName("tmrAviso");
    for (const QObject *sender :
         {static_cast<const QObject *>(m_window.findChild<QPushButton *>("sbtnSalvar")),
          static_cast<const QObject *>(timer)}) {
        const TSenderInfo info = TSenderInfo::fromObject(sender);
        EXPECT_EQ(info.kind, TSenderInfo::Kind::OwnedComponent);
        // Components get the unit name "Qt", while the window itself reports its own unit name in
        // the test above.
        EXPECT_EQ(info.unitName, "Qt");
        EXPECT_EQ(info.componentName, sender->objectName());
        EXPECT_EQ(info.formName, "FrmConfigSSL");
        EXPECT_TRUE(info.activeControl.has_value());
    }
    // An object with no parent belongs to no window, so there is nothing to describe and the
    // result is empty.
    QObject loose;
    EXPECT_FALSE(WidgetSenderInfo::describe(&loose).has_value());
}

TEST_F(WidgetSender, InactiveWindowNamesNoControl)
{
    QWidget other;
    other.setObjectName("Outra");
    other.show();
    other.activateWindow();
    // The fixture's window must really have lost activation before it is described, or the checks
    // below would see the old state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    const TSenderInfo info = TSenderInfo::fromObject(&m_window);
    EXPECT_EQ(info.kind, TSenderInfo::Kind::Form);
    EXPECT_FALSE(info.formIsActive);
    EXPECT_FALSE(info.activeControl.has_value());
}
