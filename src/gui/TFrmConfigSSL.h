#pragma once

#include <QDialog>
#include <QPixmap>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

// SSL settings window: certificate and key files, the key's password and the HTTPS switch.
// It re-reads "Config.ini" when shown and refuses to save until both files exist and a
// password is given, whether or not HTTPS is ticked.
class TFrmConfigSSL : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "RevivariZirizavu.View.FrmConfigSSL")

public:
    explicit TFrmConfigSSL(QWidget *parent = nullptr);

    static inline const QString kFiltroPem = QStringLiteral("Arquivo PEM (*.pem);;All Files (*)");

    // The modal warning box (OK only); tests capture it. Null restores the real box.
    using WarningBox = std::function<void(QWidget *parent, const QString &text)>;
    static void setWarningBox(WarningBox box);
    // The file-selection dialog; answers the chosen path or empty. Null restores the real one.
    using FileChooser =
        std::function<QString(QWidget *parent, const QString &start, const QString &filter)>;
    static void setFileChooser(FileChooser chooser);

    // The reveal button's pictures.
    static QPixmap eyePicture(bool open);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *addFileRow(QGridLayout *grid, int row, const QString &label, const char *boxName,
                          const char *buttonName);
    void escolherArquivo(QLineEdit *box);
    void mostrarSenha(bool visivel);
    void sbtnSalvarClick();
    void avisar(const QString &text);

    QLineEdit *edt_SSLCertFile = nullptr;
    QLineEdit *edt_SSLPrivateKeyFile = nullptr;
    QLineEdit *edt_SSLPrivateKeyPassword = nullptr;
    QToolButton *sbtn_VerSenha = nullptr;
    QCheckBox *chkbx_usarSSL = nullptr;
    QPushButton *sbtnSalvar = nullptr;
    QPushButton *sbtnCancelar = nullptr;
};
