#pragma once

#include <QString>

class QDialog;
class QLayout;
class QPushButton;
class QWidget;

// The look both settings windows share: a grey header band with the caption, the body, and
// a silver button band with the green save and red cancel buttons.
namespace DialogBands {
struct Buttons
{
    QPushButton *salvar = nullptr;   // "sbtnSalvar"
    QPushButton *cancelar = nullptr; // "sbtnCancelar"
};
// Lays the dialog out around body; "sbtnCancelar" rejects the dialog.
Buttons frame(QDialog *dialog, QLayout *body);
} // namespace DialogBands
