#pragma once

#include "browser/console/ViewFactory.h"

#include <QImage>
#include <QString>

class TFrmConsole;

// The console window of the desktop face: the page shown as a picture (Chromium runs headless),
// a caption bar with the component title, the version label (its hint shows memory figures)
// and the logo that clears the page's console. Headless mode has none.
class TConsoleView
{
public:
    virtual ~TConsoleView() = default;

    virtual void setShown(bool shown) = 0;
    virtual void setCaption(const QString &caption) = 0;
    // Client size and whether the user may resize it (a dialog border otherwise).
    virtual void setLayout(int width, int height, bool resizable) = 0;
    virtual void setPageEnabled(bool enabled) = 0;
    virtual void showPage(const QImage &picture) = 0;

    using Factory = ViewFactory<TConsoleView, TFrmConsole &>;
};
