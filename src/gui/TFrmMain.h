#pragma once

#include "app/MainController.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

// The main window and its tray icon. It only renders MainController's state and forwards
// clicks; the server logic lives in the controller so that headless mode shares it.
// Where the desktop has no notification area the window stays in the taskbar when minimised
// and offers "Finalizar Aplicação" itself.
class TFrmMain : public QWidget
{
    Q_OBJECT

public:
    // trayAvailable: whether a notification area exists (QSystemTrayIcon::isSystemTrayAvailable).
    TFrmMain(MainController &controller, bool trayAvailable, QWidget *parent = nullptr);
    ~TFrmMain() override;

    // The window is created minimised: the program starts in the tray (or the taskbar).
    void startMinimised();
    void MinimizarParaBandeja();
    void RestaurarDaBandeja();

    bool trayAvailable() const { return m_trayAvailable; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildTitleBand();
    QWidget *buildStatusBand();
    QWidget *buildWhatsappBand();
    QWidget *buildToolBand();
    QWidget *buildBottomBand();
    void buildTray();
    void ExibirStatusServidor();
    void exibirStatusWhatsapp();
    QColor resolve(StatusColour c) const;
    void centreOnScreen();

    MainController &m_controller;
    const bool m_trayAvailable;
    QLabel *m_lblTitle = nullptr;
    QLabel *m_imgStatusServer = nullptr;
    QLabel *m_lblStatusServer = nullptr;
    QPushButton *m_sbtnAtivaParaServer = nullptr;
    QLabel *m_lblStatuswhatsapp = nullptr;
    QLabel *m_lSeguro = nullptr;
    QSystemTrayIcon *m_trayIcon1 = nullptr;
    QMenu *m_pmMenu = nullptr;
    QString m_shownImage;
};
