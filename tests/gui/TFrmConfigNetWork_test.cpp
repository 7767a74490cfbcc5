#include "browser/console/ConfigureNetWork.h"
#include "gui/TFrmConfigNetWork.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedPrompt.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class NetworkDialog : public ::testing::Test
{
protected:
    // Looks a child up by object name and type. ASSERT_NE cannot be used in a function that
    // returns a value, so a mismatch records a failure with the name and null is still returned.
    template <class T> T *widget(const char *name) const
    {
        T *result = dialog.findChild<T *>(name);
        EXPECT_NE(result, nullptr) << name;
        return result;
    }
    QLineEdit *edit(const char *name) const { return widget<QLineEdit>(name); }
    void click(const char *name) { QTest::mouseClick(widget<QPushButton>(name), Qt::LeftButton); }

    // The port 3128 and the limit 45 differ from the 80 and 32 of a new dialog, so a box that
    // fill() skipped would show up in the comparison.
    static TNetworkSettings sample()
    {
        TNetworkSettings s;
        s.ProxyType = TNetworkSettings::ptPacScript;
        s.ProxyScheme = TNetworkSettings::psSOCKS4;
        s.ProxyServer = "proxy.lan";
        s.ProxyPort = 3128;
        s.ProxyUsername = "ana";
        s.ProxyPassword = "pw";
        s.ProxyScriptURL = "http://wpad/wpad.dat";
        s.ProxyByPassList = "localhost;*.lan";
        s.CustomHeaderName = "X-A";
        s.CustomHeaderValue = "b";
        s.MaxConnectionsPerProxy = 45;
        return s;
    }

    // Members are built in declaration order and destroyed in reverse, so the prompt exists before
    // the dialog and outlives it.
    ScriptedPrompt prompt;
    TFrmConfigNetWork dialog;
};
} // namespace

TEST_F(NetworkDialog, TextsListsAndEditLimits)
{
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Configuração de LAN"));
    EXPECT_EQ(widget<QPushButton>("BntOk")->text(), "Salvar");
    EXPECT_EQ(widget<QPushButton>("BntCancel")->text(), "Cancelar");
    QStringList labels;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("Número máximo de conexões por proxy:")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("Porta:")));

    QStringList types;
    for (int i = 0; i < widget<QComboBox>("ProxyTypeCbx")->count(); ++i)
        types << widget<QComboBox>("ProxyTypeCbx")->itemText(i);
    // The order matters as much as the wording, because other tests pick by index: 3 is the fixed
    // servers entry and 4 is the one ptPacScript selects.
    EXPECT_EQ(types,
              (QStringList{"Direct", "Autodetect", "System", "Fixed servers", "PAC script"}));
    EXPECT_EQ(widget<QComboBox>("ProxySchemeCb")->itemText(2), "SOCKS5");
    EXPECT_EQ(edit("ProxyPortEdt")->text(), "80");
    EXPECT_EQ(edit("ProxyPasswordEdt")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(widget<QSpinBox>("MaxConnectionsPerProxyEdt")->minimum(), 7);
    EXPECT_EQ(widget<QSpinBox>("MaxConnectionsPerProxyEdt")->maximum(), 99);
    EXPECT_EQ(widget<QSpinBox>("MaxConnectionsPerProxyEdt")->value(), 32);

    dialog.show();
    edit("ProxyPortEdt")->clear();
    // Sent key by key to exercise the input filter: a, - and x are dropped, 8 0 8 0 1 fill the
    // five places, and the remaining 2345 no longer fits.
    QTest::keyClicks(edit("ProxyPortEdt"), "8a0-8x012345");
    EXPECT_EQ(edit("ProxyPortEdt")->text(), "80801") << "digits only, five at most";
}

TEST_F(NetworkDialog, FillsItsWidgetsAndReadsThemBack)
{
    const TNetworkSettings s = sample();
    dialog.fill(s);
    EXPECT_EQ(widget<QComboBox>("ProxyTypeCbx")->currentIndex(), 4);
    EXPECT_EQ(widget<QComboBox>("ProxySchemeCb")->currentIndex(), 1);
    EXPECT_EQ(edit("ProxyServerEdt")->text(), "proxy.lan");
    EXPECT_EQ(edit("ProxyPortEdt")->text(), "3128");
    EXPECT_EQ(edit("ProxyUsernameEdt")->text(), "ana");
    EXPECT_EQ(edit("ProxyPasswordEdt")->text(), "pw");
    EXPECT_EQ(edit("ProxyScriptURLEdt")->text(), "http://wpad/wpad.dat");
    EXPECT_EQ(edit("ProxyByPassListEdt")->text(), "localhost;*.lan");
    EXPECT_EQ(edit("HeaderNameEdt")->text(), "X-A");
    EXPECT_EQ(edit("HeaderValueEdt")->text(), "b");
    EXPECT_EQ(widget<QSpinBox>("MaxConnectionsPerProxyEdt")->value(), 45);

    auto read = dialog.entry();
    EXPECT_EQ(read.portText, "3128");
    // The port the user typed comes back as text in portText, so the numeric field is copied from
    // s before the two structs are compared as a whole.
    read.settings.ProxyPort = s.ProxyPort;
    EXPECT_EQ(read.settings, s);

    widget<QComboBox>("ProxySchemeCb")->setCurrentIndex(2);
    // An emptied port box must come back as an empty string, not replaced by the initial 80.
    edit("ProxyPortEdt")->clear();
    EXPECT_EQ(dialog.entry().settings.ProxyScheme, TNetworkSettings::psSOCKS5);
    EXPECT_EQ(dialog.entry().portText, "");
}

TEST_F(NetworkDialog, SaveAsksAndNoKeepsTheDialogOpen)
{
    dialog.show();
    dialog.activateWindow();
    // A widget has keyboard focus only while its window is active, so the hasFocus() check below
    // depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Set the reply before the click, because the question is asked and answered while the click
    // is being handled.
    prompt.answer(false);
    click("BntOk");
    EXPECT_EQ(prompt.questions(),
              QStringList{QString::fromUtf8("Deseja realmente aplicar essas configurações?")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(widget<QComboBox>("ProxyTypeCbx")->hasFocus());

    // Saving again in the same dialog shows that a refusal leaves it fully usable.
    prompt.answer(true);
    click("BntOk");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(NetworkDialog, CancelRejects)
{
    dialog.show();
    click("BntCancel");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancelling discards the dialog without asking for confirmation.
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST(NetworkDialogModal, ConfigureNetWorkRunsTheDialogModally)
{
    TestFolder folder;
    ScriptedPrompt prompt;
    // The current settings are static, so any left by an earlier test are dropped before the
    // dialog opens.
    TNetworkSettings::setCurrent(std::nullopt);
    TFrmConfigNetWork::install();

    // Acts as the user once the modal dialog is up.
    QTimer::singleShot(0, [] {
        // Runs while ConfigureNetWork is still waiting, so the dialog, which the test did not
        // create itself, is reached as the active modal widget.
        auto *shown = qobject_cast<TFrmConfigNetWork *>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        shown->findChild<QComboBox *>("ProxySchemeCb")->setCurrentIndex(2);
        shown->findChild<QComboBox *>("ProxyTypeCbx")->setCurrentIndex(3);
        shown->findChild<QLineEdit *>("ProxyServerEdt")->setText("socks.lan");
        shown->findChild<QLineEdit *>("ProxyPortEdt")->setText("1080");
        QTest::mouseClick(shown->findChild<QPushButton *>("BntOk"), Qt::LeftButton);
    });
    QStringList flags;
    EXPECT_TRUE(
        ConfigureNetWork([&](const TNetworkSettings &s) { flags = s.chromiumArguments(); }));
    // Scheme index 2 gives socks5, type index 3 gives a fixed server, and host and port complete
    // the single argument. The ini store keeps the scheme as its index, hence "2" below.
    EXPECT_EQ(flags, QStringList{"--proxy-server=socks5://socks.lan:1080"});
    EXPECT_EQ(IniStore::readString("Config NetWork", "ProxyScheme"), "2");

    TNetworkSettingsView::Factory::install({});
    TNetworkSettings::setCurrent(std::nullopt);
}
