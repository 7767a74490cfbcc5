#pragma once

#include "browser/console/TConsoleView.h"

#include <QWidget>

class QLabel;
class QToolButton;
class TFrmConsole;

// The desktop face of the browser console: the page as a picture (Chromium runs headless; the
// console refreshes the picture while the window is shown), a bar with the component title,
// the version label whose hint shows memory figures, and the logo that clears the page's
// console. Closing only hides the window until the console's shutdown allows it; minimizing
// hides it. The page's developer tools are not offered (a headless browser has no window for
// them).
class TFrmConsoleWindow : public QWidget, public TConsoleView
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "uRAdivov.Console")

public:
    explicit TFrmConsoleWindow(TFrmConsole &console);

    // Gives every console created from now on this window; call once at start.
    static void install();

    void setShown(bool shown) override;
    void setCaption(const QString &caption) override;
    void setLayout(int width, int height, bool resizable) override;
    void setPageEnabled(bool enabled) override;
    void showPage(const QImage &picture) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFrmConsole &m_console;
    QLabel *Pnl_Geral = nullptr; // the page picture
    QWidget *Pnl_Top = nullptr;
    QLabel *Lbl_Caption = nullptr;
    QLabel *lbl_Versao = nullptr;
    QToolButton *Img_LogoInject = nullptr;
    QLabel *Img_Brasil = nullptr;
};
