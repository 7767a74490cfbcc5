#include "gui/DialogBands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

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

QWidget *DialogBands::header(QWidget *parent, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("lblTitulo"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background-color: rgb(128, 128, 128); color: white; "
                                        "font-weight: bold; padding: 10px;"));
    return label;
}

DialogBands::Buttons DialogBands::buttons(QWidget *parent)
{
    Buttons b;
    b.band = new QWidget(parent);
    b.band->setObjectName(QStringLiteral("pnlBotoes"));
    b.band->setAttribute(Qt::WA_StyledBackground);
    b.band->setStyleSheet(QStringLiteral("#pnlBotoes { background-color: rgb(192, 192, 192); }"));
    b.salvar = flatButton(b.band, "sbtnSalvar", QStringLiteral("Salvar"), "rgb(0, 128, 0)");
    b.cancelar = flatButton(b.band, "sbtnCancelar", QStringLiteral("Cancelar"), "rgb(192, 0, 0)");
    auto *row = new QHBoxLayout(b.band);
    row->addStretch();
    row->addWidget(b.salvar);
    row->addWidget(b.cancelar);
    return b;
}
