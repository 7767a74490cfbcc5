#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Server settings window: edits the listening port. Saving writes "Config.ini"; the running
// server keeps its port until its next start.
class TFrmConfigServer : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "RevivariZirizavu.View.FrmConfigServer")

public:
    explicit TFrmConfigServer(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sbtnSalvarClick();

    QLineEdit *edt_porta = nullptr;
    QPushButton *sbtnSalvar = nullptr;
    QPushButton *sbtnCancelar = nullptr;
};
