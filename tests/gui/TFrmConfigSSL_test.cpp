/*
 * Exercises the SSL settings window against a Config.ini in a test folder, checking the widgets,
 * the values held by Variaveis and the file itself. Showing the window loads the file into the
 * first two; saving checks the certificate, the key file and the password in that order, and only
 * then stores them and closes. Static hooks stand in for the warning box and the file chooser, so
 * no test waits on a real dialog. These hooks refer to fixture or test objects and must therefore
 * be removed in TearDown.
 */
#include "app/Variaveis.h"
#include "gui/TFrmConfigSSL.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
class ConfigSslWindow : public ::testing::Test
{
protected:
    // The files and the warning hook have to be in place before show(), since that is when the
    // window reads its settings.
    void SetUp() override
    {
        m_folder.write("cert.pem", "cert");
        m_folder.write("key.pem", "key");
        m_folder.write("Config.ini", kFile);
        TFrmConfigSSL::setWarningBox(
            [this](QWidget *, const QString &text) { m_warnings << text; });
        // Planted so that finding the file's values later proves that showing the window read them
        // again.
        Variaveis::setArquivoCertificado("stale");
        Variaveis::setSenhaChavePrivada("stale");
        m_window = std::make_unique<TFrmConfigSSL>();
        m_window->show();
    }
    void TearDown() override
    {
        TFrmConfigSSL::setWarningBox(nullptr);
        // The chooser installed by the browse test captures that test's locals by reference, so it
        // must not stay registered.
        TFrmConfigSSL::setFileChooser(nullptr);
        IniStore::setFilePathForTesting({});
    }

    template <typename T> T *widget(const char *name)
    {
        T *w = m_window->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit *box(const char *name) { return widget<QLineEdit>(name); }
    // Only changes the widgets; nothing is stored until sbtnSalvar is clicked.
    void fill(const QString &cert, const QString &key, const QString &password, bool ssl)
    {
        box("edt_SSLCertFile")->setText(cert);
        box("edt_SSLPrivateKeyFile")->setText(key);
        box("edt_SSLPrivateKeyPassword")->setText(password);
        widget<QCheckBox>("chkbx_usarSSL")->setChecked(ssl);
    }
    // QAbstractButton is the common base of push buttons and tool buttons, so one helper serves
    // both.
    void click(const char *name)
    {
        QTest::mouseClick(widget<QAbstractButton>(name), Qt::LeftButton);
    }
    // QIcon has no equality operator, so the icon is rendered to an image that can be compared by
    // its pixels.
    QImage eye() { return widget<QToolButton>("sbtn_VerSenha")->icon().pixmap(20, 20).toImage(); }

    // The two spaces after SSLPrivateKeyFile belong to the key, and the save test expects them to
    // survive. The password is in plain text, so loading also covers a value that was never
    // protected.
    static constexpr const char *kFile = "[Configuracao SSL]\nSSLCertFile=/etc/old.pem\n"
                                         "SSLPrivateKeyFile  =/etc/old.key\n"
                                         "SSLPrivateKeyPassword=antiga\nSSLUsarSSL=1\n";
    TestFolder m_folder;
    std::unique_ptr<TFrmConfigSSL> m_window;
    QStringList m_warnings;
};
} // namespace

TEST_F(ConfigSslWindow, ShowReReadsTheFileWithThePasswordMasked)
{
    EXPECT_EQ(m_window->windowTitle(), QString::fromUtf8("Configuração do Certificado SSL"));
    EXPECT_EQ(box("edt_SSLCertFile")->text(), "/etc/old.pem");
    EXPECT_EQ(box("edt_SSLPrivateKeyFile")->text(), "/etc/old.key");
    EXPECT_EQ(box("edt_SSLPrivateKeyPassword")->text(), "antiga");
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "antiga");
    EXPECT_TRUE(widget<QCheckBox>("chkbx_usarSSL")->isChecked());
    EXPECT_EQ(widget<QCheckBox>("chkbx_usarSSL")->text(), "Usar SSL");

    QLineEdit *password = box("edt_SSLPrivateKeyPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The mask character is decided by the style, not by the line edit, so the style is asked for
    // it.
    EXPECT_EQ(
        password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
        '*');
    EXPECT_EQ(eye(), TFrmConfigSSL::eyePicture(false).toImage());
    // If both pictures were the same, the comparisons with eye() could not tell the shown state
    // from the masked one.
    EXPECT_NE(TFrmConfigSSL::eyePicture(false).toImage(),
              TFrmConfigSSL::eyePicture(true).toImage());
}

TEST_F(ConfigSslWindow, PressingTheEyeRevealsThePasswordUntilReleased)
{
    auto *eyeButton = widget<QToolButton>("sbtn_VerSenha");
    // Press and release are sent separately because mouseClick would do both before the revealed
    // state could be checked.
    QTest::mousePress(eyeButton, Qt::LeftButton);
    EXPECT_EQ(box("edt_SSLPrivateKeyPassword")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye(), TFrmConfigSSL::eyePicture(true).toImage());
    QTest::mouseRelease(eyeButton, Qt::LeftButton);
    EXPECT_EQ(box("edt_SSLPrivateKeyPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye(), TFrmConfigSSL::eyePicture(false).toImage());
}

TEST_F(ConfigSslWindow, SaveChecksFilesThenPasswordInOrder)
{
    const QString cert = m_folder.file("cert.pem"), key = m_folder.file("key.pem");
    const QString missing = m_folder.file("none.pem");
    struct Case
    {
        QString cert, key, password;
        bool ssl;
        const char *warning;
    };
    // Each row expects exactly one warning, so the first failing check ends the save: the second
    // row is empty throughout but reports only the certificate. A folder does not count as a
    // certificate file, a password of blanks and tabs counts as missing, and leaving SSL unticked
    // does not skip the checks.
    const Case cases[] = {
        {missing, key, "pw", false, "Arquivo de certificado não encontrado"},
        {"", "", "", true, "Arquivo de certificado não encontrado"},
        {m_folder.path(), key, "pw", true, "Arquivo de certificado não encontrado"},
        {cert, missing, "pw", false, "Arquivo de Chave Privada do certificado não encontrado"},
        {cert, key, "  \t ", true, "Senha do Certificado não informada"},
        {cert, key, "", false, "Senha do Certificado não informada"},
    };
    for (const Case &c : cases) {
        m_warnings.clear();
        fill(c.cert, c.key, c.password, c.ssl);
        click("sbtnSalvar");
        EXPECT_EQ(m_warnings, QStringList{QString::fromUtf8(c.warning)}) << c.cert.toStdString();
        EXPECT_TRUE(m_window->isVisible());
        // A refused save must leave the file exactly as it was.
        EXPECT_EQ(m_folder.read("Config.ini"), kFile);
    }
}

TEST_F(ConfigSslWindow, SaveStoresTheBoxesUntrimmedWithThePasswordProtected)
{
    const QString cert = m_folder.file("cert.pem"), key = m_folder.file("key.pem");
    // The outer spaces must be kept: blanks matter only when deciding whether a password was
    // given, not when storing it.
    fill(cert, key, " s3nha ", false);
    click("sbtnSalvar");
    EXPECT_TRUE(m_warnings.isEmpty());
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), " s3nha ");
    EXPECT_FALSE(Variaveis::UsarSSL());

    const IniFile ini = IniFile::fromBytes(m_folder.read("Config.ini"));
    // Saving has to reuse the existing keys in their order. Writing the key name without its
    // trailing spaces would add a fifth entry beside the old one.
    EXPECT_EQ(ini.keys("Configuracao SSL"), (QStringList{"SSLCertFile", "SSLPrivateKeyFile  ",
                                                         "SSLPrivateKeyPassword", "SSLUsarSSL"}));
    EXPECT_EQ(ini.value("Configuracao SSL", "SSLCertFile"), cert);
    EXPECT_EQ(ini.value("Configuracao SSL", "SSLUsarSSL"), "0");
    // The file must hold the protected form, so the text is tested for that and then unprotected
    // to recover the password, spaces included.
    const QString stored = ini.value("Configuracao SSL", "SSLPrivateKeyPassword", {});
    EXPECT_TRUE(SecretBox::isProtected(stored));
    EXPECT_EQ(SecretBox::unprotect(stored), " s3nha ");
}

TEST_F(ConfigSslWindow, CancelKeepsTheValuesReadOnShow)
{
    // Both files exist and a password is given, so it is the cancel, not a failed check, that
    // keeps the old values.
    fill(m_folder.file("cert.pem"), m_folder.file("key.pem"), "nova", false);
    click("sbtnCancelar");
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_EQ(Variaveis::ArquivoCertificado(), "/etc/old.pem");
    EXPECT_EQ(Variaveis::SenhaChavePrivada(), "antiga");
    EXPECT_TRUE(Variaveis::UsarSSL());
    EXPECT_EQ(m_folder.read("Config.ini"), kFile);
}

TEST_F(ConfigSslWindow, BrowseButtonsPutTheChosenPathInTheirBox)
{
    QStringList filters;
    QString answer = m_folder.file("cert.pem");
    // Captures answer by reference, so clearing it below changes what the second click receives.
    TFrmConfigSSL::setFileChooser([&](QWidget *, const QString &, const QString &filter) {
        filters << filter;
        return answer;
    });
    click("sbtnCertFile");
    EXPECT_EQ(box("edt_SSLCertFile")->text(), m_folder.file("cert.pem"));
    answer.clear(); // the dialog was cancelled
    click("sbtnPrivateKeyFile");
    // An empty path means nothing was chosen, and the box keeps the value loaded from the file.
    EXPECT_EQ(box("edt_SSLPrivateKeyFile")->text(), "/etc/old.key");
    EXPECT_EQ(filters, QStringList(2, "Arquivo PEM (*.pem);;All Files (*)"));
}

TEST_F(ConfigSslWindow, SaveFailureKeepsTheWindowOpen)
{
    // Switched after the window has loaded, so only the write fails, its folder being absent. The
    // boxes pass the checks, which is why no warning is expected.
    IniStore::setFilePathForTesting(m_folder.file("missing/dir/Config.ini"));
    fill(m_folder.file("cert.pem"), m_folder.file("key.pem"), "pw", true);
    click("sbtnSalvar");
    EXPECT_TRUE(m_warnings.isEmpty());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_NE(m_window->result(), QDialog::Accepted);
}
