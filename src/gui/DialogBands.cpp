/*
 * Builds the common frame of a settings dialog: a header label, the caller's own layout and a band
 * with two coloured buttons. The caller sets the window title and creates its layout first; frame
 * then attaches everything to the dialog and returns the buttons. Cancel is already wired to
 * reject, while save is left for the caller to connect.
 */
#include "gui/DialogBands.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton *flatButton(QWidget *parent, const char *name, const QString &text, const char *colour)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Like the tool buttons they stand for: never the dialog's default for Enter.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumSize(96, 30);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; "
                                         "border: none; font-weight: bold; padding: 4px 12px; }"
                                         "QPushButton:pressed { background-color: black; }")
                              .arg(colour));
    return button;
}
} // namespace

DialogBands::Buttons DialogBands::frame(QDialog *dialog, QLayout *body)
{
    // The title is copied once, so a later setWindowTitle does not reach this band.
    auto *header = new QLabel(dialog->windowTitle(), dialog);
    header->setObjectName(QStringLiteral("lblTitulo"));
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("background-color: rgb(128, 128, 128); color: white; "
                                         "font-weight: bold; padding: 10px;"));

    auto *band = new QWidget(dialog);
    band->setObjectName(QStringLiteral("pnlBotoes"));
    band->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the silver to the band itself; a bare declaration would also apply
    // to its child widgets.
    band->setStyleSheet(QStringLiteral("#pnlBotoes { background-color: rgb(192, 192, 192); }"));
    Buttons b;
    b.salvar = flatButton(band, "sbtnSalvar", QStringLiteral("Salvar"), "rgb(0, 128, 0)");
    b.cancelar = flatButton(band, "sbtnCancelar", QStringLiteral("Cancelar"), "rgb(192, 0, 0)");
    auto *row = new QHBoxLayout(band);
    row->addStretch();
    row->addWidget(b.salvar);
    row->addWidget(b.cancelar);
    QObject::connect(b.cancelar, &QPushButton::clicked, dialog, &QDialog::reject);

    body->setContentsMargins(16, 16, 16, 16);
    // body must not belong to another layout yet: addLayout makes it a child of this one, which
    // also parents its widgets to the dialog.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body);
    layout->addWidget(band);
    return b;
}
