#pragma once

#include "browser/console/TNetworkSettingsView.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The proxy and custom-header dialog ("Configuração de LAN") behind ConfigureNetWork, which
// fills it, runs it and converts what it reads back.
class TFrmConfigNetWork : public QDialog, public TNetworkSettingsView
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "uRAdivov.FrmConfigNetWork")

public:
    explicit TFrmConfigNetWork(QWidget *parent = nullptr);

    // Lets ConfigureNetWork open this dialog; call once at start.
    static void install();

    void fill(const TNetworkSettings &settings) override;
    bool execute() override;
    Entry entry() const override;

private:
    void BntOkClick();
    QLineEdit *addEdit(const char *name);
    QGroupBox *proxyGroup();
    QGroupBox *headerGroup();

    QComboBox *ProxyTypeCbx = nullptr;
    QComboBox *ProxySchemeCb = nullptr;
    QLineEdit *ProxyServerEdt = nullptr;
    QLineEdit *ProxyPortEdt = nullptr;
    QLineEdit *ProxyUsernameEdt = nullptr;
    QLineEdit *ProxyPasswordEdt = nullptr;
    QLineEdit *ProxyScriptURLEdt = nullptr;
    QLineEdit *ProxyByPassListEdt = nullptr;
    QSpinBox *MaxConnectionsPerProxyEdt = nullptr;
    QLineEdit *HeaderNameEdt = nullptr;
    QLineEdit *HeaderValueEdt = nullptr;
    QPushButton *BntOk = nullptr;
    QPushButton *BntCancel = nullptr;
};
