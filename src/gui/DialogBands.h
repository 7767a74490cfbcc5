#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The look both settings windows share: a grey header band with the caption, and a silver
// button band with the green save and red cancel buttons.
namespace DialogBands {
QWidget *header(QWidget *parent, const QString &caption);

struct Buttons
{
    QWidget *band = nullptr;
    QPushButton *salvar = nullptr;   // "sbtnSalvar"
    QPushButton *cancelar = nullptr; // "sbtnCancelar"
};
Buttons buttons(QWidget *parent);
} // namespace DialogBands
