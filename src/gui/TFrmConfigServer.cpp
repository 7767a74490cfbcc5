/*
 * Edits the server port in a small modal dialog. Showing it copies the port from Variaveis into
 * the field, an event filter screens the keys typed there, and saving puts the parsed number back
 * into Variaveis before the controller stores it.
 */
#include "gui/TFrmConfigServer.h"

#include "app/SomenteDigitos.h"
#include "app/TControllerConfigServer.h"
#include "app/Variaveis.h"
#include "gui/DialogBands.h"
#include "util/UiThread.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

TFrmConfigServer::TFrmConfigServer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfigServer"));
    setWindowTitle(QStringLiteral("Configuração do Servidor"));
    setModal(true);

    edt_porta = new QLineEdit(this);
    edt_porta->setObjectName(QStringLiteral("edt_porta"));
    // The filter sees each key press before the field does, which is what lets eventFilter drop
    // one.
    edt_porta->installEventFilter(this);
    auto *lblPorta = new QLabel(QStringLiteral("Porta"), this);
    lblPorta->setObjectName(QStringLiteral("lblPorta"));
    lblPorta->setBuddy(edt_porta);

    auto *form = new QFormLayout;
    form->addRow(lblPorta, edt_porta);

    const auto buttons = DialogBands::frame(this, form);
    sbtnSalvar = buttons.salvar;
    sbtnCancelar = buttons.cancelar;
    setMinimumWidth(320);

    connect(sbtnSalvar, &QPushButton::clicked, this, [this] {
        UiThread::guarded("TFrmConfigServer::sbtnSalvar", [this] { sbtnSalvarClick(); });
    });
}

// Runs on each showing, so text left over from a cancelled edit is replaced.
void TFrmConfigServer::showEvent(QShowEvent *event)
{
    // Shows the value in use; the file is not read again here.
    edt_porta->setText(QString::number(Variaveis::PortaServidor()));
    QDialog::showEvent(event);
}

bool TFrmConfigServer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edt_porta && event->type() == QEvent::KeyPress) {
        // Keys without text (arrows, Home, Delete) edit rather than type, so they pass.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // One refused character drops the whole key press; returning true keeps it from the field.
        // 0x7f is the delete character, which can arrive as the text of the Delete key and has to
        // pass.
        for (const QChar c : text)
            if (c != QChar(0x7f) && SomenteDigitos(c).isNull())
                return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmConfigServer::sbtnSalvarClick()
{
    bool ok = false;
    // "8080" gives 8080. Text that is empty, not a number or too large for an int clears ok, and
    // the port is then stored as 0.
    const int porta = edt_porta->text().toInt(&ok);
    Variaveis::setPortaServidor(ok ? porta : 0);
    try {
        // Reads no arguments, so the port must be set first; if it throws, accept is skipped.
        TControllerConfigServer::SalvarConfig();
        accept();
    } catch (const std::exception &e) {
        // The window stays open so the user can try again.
        std::fprintf(stderr, "warning: server settings not saved: %s\n", e.what());
    }
}
