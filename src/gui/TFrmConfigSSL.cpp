/*
 * Lets the user pick the certificate and key files, enter the key's password and switch SSL on or
 * off. Each time the window is shown it reloads the configuration and copies it from Variaveis
 * into the widgets; saving checks the entries, writes them back to Variaveis and has the
 * controller store them. The warning box and the file chooser can be replaced through two static
 * hooks, shared by all instances and guarded by one mutex.
 */
#include "gui/TFrmConfigSSL.h"

#include "app/TControllerConfigSSL.h"
#include "app/Variaveis.h"
#include "gui/DialogBands.h"
#include "util/UiThread.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <cstdio>
#include <mutex>

namespace {
// Guards the two hooks below. They are copied under the lock and called after it is released, so
// an open modal box never holds the mutex and a hook may itself install another one.
std::mutex g_mutex;
TFrmConfigSSL::WarningBox g_warningBox;
TFrmConfigSSL::FileChooser g_fileChooser;

void realWarningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("Aviso"), text, QMessageBox::Ok);
}

// Returns a null string when the user cancels, which escolherArquivo takes as no choice.
QString realFileChooser(QWidget *parent, const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Selecionar arquivo"), start,
                                        filter);
}

// False for an empty or missing path and also for a directory, so naming just the folder does not
// pass the check on saving.
bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}
} // namespace

TFrmConfigSSL::TFrmConfigSSL(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfigSSL"));
    // Has to come before DialogBands::frame, which copies the title into the header.
    setWindowTitle(QStringLiteral("Configuração do Certificado SSL"));
    setModal(true);

    auto *grid = new QGridLayout;
    // Each file row fills two grid rows, so the calls use 0 and 2 and the password follows in rows
    // 4 and 5.
    edt_SSLCertFile =
        addFileRow(grid, 0, QStringLiteral("SSL Cert File"), "edt_SSLCertFile", "sbtnCertFile");
    edt_SSLPrivateKeyFile = addFileRow(grid, 2, QStringLiteral("SSL PrivateKey File"),
                                       "edt_SSLPrivateKeyFile", "sbtnPrivateKeyFile");

    auto *lblSenha = new QLabel(QStringLiteral("SSL PrivateKey Password"), this);
    lblSenha->setObjectName(QStringLiteral("lblSSLPrivateKeyPassword"));
    edt_SSLPrivateKeyPassword = new QLineEdit(this);
    edt_SSLPrivateKeyPassword->setObjectName(QStringLiteral("edt_SSLPrivateKeyPassword"));
    edt_SSLPrivateKeyPassword->setEchoMode(QLineEdit::Password);
    // The property takes a Unicode number; 42 is the asterisk.
    edt_SSLPrivateKeyPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    lblSenha->setBuddy(edt_SSLPrivateKeyPassword);
    sbtn_VerSenha = new QToolButton(this);
    sbtn_VerSenha->setObjectName(QStringLiteral("sbtn_VerSenha"));
    sbtn_VerSenha->setToolTip(QStringLiteral("Pressione para ver a senha"));
    sbtn_VerSenha->setIconSize(QSize(20, 20));
    sbtn_VerSenha->setIcon(eyePicture(false));
    grid->addWidget(lblSenha, 4, 0, 1, 2);
    grid->addWidget(edt_SSLPrivateKeyPassword, 5, 0);
    grid->addWidget(sbtn_VerSenha, 5, 1);

    chkbx_usarSSL = new QCheckBox(QStringLiteral("Usar SSL"), this);
    chkbx_usarSSL->setObjectName(QStringLiteral("chkbx_usarSSL"));
    grid->addWidget(chkbx_usarSSL, 6, 0, 1, 2);

    const auto buttons = DialogBands::frame(this, grid);
    sbtnSalvar = buttons.salvar;
    sbtnCancelar = buttons.cancelar;
    setMinimumWidth(460);

    // Uses pressed and released rather than clicked, so the password is readable only while the
    // button is held down.
    connect(sbtn_VerSenha, &QToolButton::pressed, this, [this] { mostrarSenha(true); });
    connect(sbtn_VerSenha, &QToolButton::released, this, [this] { mostrarSenha(false); });
    connect(sbtnSalvar, &QPushButton::clicked, this, [this] {
        UiThread::guarded("TFrmConfigSSL::sbtnSalvar", [this] { sbtnSalvarClick(); });
    });
}

QLineEdit *TFrmConfigSSL::addFileRow(QGridLayout *grid, int row, const QString &label,
                                     const char *boxName, const char *buttonName)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(boxName));
    auto *caption = new QLabel(label, this);
    // Drops the four-character prefix of the box name: "edt_SSLCertFile" gives "lblSSLCertFile". A
    // box name without such a prefix would lose part of its real name.
    caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(boxName).mid(4));
    caption->setBuddy(box);
    auto *browse = new QToolButton(this);
    browse->setObjectName(QString::fromLatin1(buttonName));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this, box] {
        UiThread::guarded("TFrmConfigSSL::escolherArquivo", [this, box] { escolherArquivo(box); });
    });
    grid->addWidget(caption, row, 0, 1, 2);
    grid->addWidget(box, row + 1, 0);
    grid->addWidget(browse, row + 1, 1);
    return box;
}

void TFrmConfigSSL::setWarningBox(WarningBox box)
{
    // A box that is already open keeps the function copied before this swap; the next warning uses
    // the new one.
    std::lock_guard lock(g_mutex);
    g_warningBox = std::move(box);
}

void TFrmConfigSSL::setFileChooser(FileChooser chooser)
{
    std::lock_guard lock(g_mutex);
    g_fileChooser = std::move(chooser);
}

QPixmap TFrmConfigSSL::eyePicture(bool open)
{
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The curve runs from (2, 10) to (18, 10) and is pulled down towards (10, 18), reaching y = 14
    // in the middle. The lashes start just below it, the centre one at 14.5.
    QPainterPath lowerLid;
    lowerLid.moveTo(2, 10);
    lowerLid.quadTo(10, 18, 18, 10);
    if (open) {
        QPainterPath eye = lowerLid;
        // Continues from the right corner back to the left one, which closes the outline with the
        // upper lid.
        eye.quadTo(10, 2, 2, 10);
        p.drawPath(eye);
        // Set only after the outline is drawn; otherwise the whole eye would be filled and not
        // just the pupil.
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(10, 10), 3, 3);
    } else {
        p.drawPath(lowerLid);
        // Lashes under the closed lid.
        p.drawLine(QPointF(6, 13.5), QPointF(5, 16.5));
        p.drawLine(QPointF(10, 14.5), QPointF(10, 17.8));
        p.drawLine(QPointF(14, 13.5), QPointF(15, 16.5));
    }
    return picture;
}

void TFrmConfigSSL::showEvent(QShowEvent *event)
{
    // Hides the password before it is loaded, whatever state the reveal button was left in.
    // LerConfig must run before the Variaveis getters, so the boxes show freshly read values and
    // drop edits from a cancelled visit.
    mostrarSenha(false);
    TControllerConfigSSL::LerConfig();
    edt_SSLCertFile->setText(Variaveis::ArquivoCertificado());
    edt_SSLPrivateKeyFile->setText(Variaveis::ArquivoChavePrivada());
    edt_SSLPrivateKeyPassword->setText(Variaveis::SenhaChavePrivada());
    chkbx_usarSSL->setChecked(Variaveis::UsarSSL());
    QDialog::showEvent(event);
}

void TFrmConfigSSL::escolherArquivo(QLineEdit *box)
{
    FileChooser chooser;
    {
        std::lock_guard lock(g_mutex);
        chooser = g_fileChooser;
    }
    // Opens in the folder of the current entry: "/etc/ssl/a.pem" starts in "/etc/ssl". An empty
    // box passes an empty start, leaving the folder to the chooser.
    const QString start = box->text().isEmpty() ? QString() : QFileInfo(box->text()).absolutePath();
    const QString chosen = (chooser ? chooser : realFileChooser)(this, start, kFiltroPem);
    // Cancelling leaves the box as it was.
    if (!chosen.isEmpty())
        box->setText(QFileInfo(chosen).absoluteFilePath());
}

// Echo mode and picture change together, so the icon always matches what the field shows.
void TFrmConfigSSL::mostrarSenha(bool visivel)
{
    edt_SSLPrivateKeyPassword->setEchoMode(visivel ? QLineEdit::Normal : QLineEdit::Password);
    sbtn_VerSenha->setIcon(eyePicture(visivel));
}

void TFrmConfigSSL::avisar(const QString &text)
{
    WarningBox box;
    {
        std::lock_guard lock(g_mutex);
        box = g_warningBox;
    }
    (box ? box : realWarningBox)(this, text);
}

void TFrmConfigSSL::sbtnSalvarClick()
{
    // The checks run in order and the first failure warns and returns, so nothing reaches
    // Variaveis until all three pass.
    if (!fileExists(edt_SSLCertFile->text()))
        return avisar(QStringLiteral("Arquivo de certificado não encontrado"));
    if (!fileExists(edt_SSLPrivateKeyFile->text()))
        return avisar(QStringLiteral("Arquivo de Chave Privada do certificado não encontrado"));
    // Trimming serves this test only: a password of blanks counts as missing, but one with blanks
    // around it is stored exactly as typed.
    if (edt_SSLPrivateKeyPassword->text().trimmed().isEmpty())
        return avisar(QStringLiteral("Senha do Certificado não informada"));

    // SalvarConfig takes no arguments, so the values have to be in Variaveis before it is called.
    Variaveis::setArquivoCertificado(edt_SSLCertFile->text());
    Variaveis::setArquivoChavePrivada(edt_SSLPrivateKeyFile->text());
    Variaveis::setSenhaChavePrivada(edt_SSLPrivateKeyPassword->text());
    Variaveis::setUsarSSL(chkbx_usarSSL->isChecked());
    try {
        TControllerConfigSSL::SalvarConfig();
        // Reached only when SalvarConfig did not throw.
        accept();
    } catch (const std::exception &e) {
        // The window stays open so the user can try again.
        std::fprintf(stderr, "warning: SSL settings not saved: %s\n", e.what());
    }
}
