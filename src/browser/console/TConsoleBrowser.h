#pragma once

#include "browser/console/TStreamedScript.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

struct TNetworkSettings;

// The browser as the console drives it: one page, scripts run in its main frame, console lines
// and title changes coming back. The real one runs Chromium headless over the DevTools pipe
// (TChromiumConsoleBrowser); tests put a recording one in its place so the script catalogue and
// the intake run without a browser. Lives on the UI thread; every signal arrives there, in the
// order the page produced it.
class TConsoleBrowser : public QObject
{
    Q_OBJECT

public:
    using ScreenshotHandler = std::function<void(const QImage &picture)>;

    explicit TConsoleBrowser(QObject *parent = nullptr) : QObject(parent) {}
    ~TConsoleBrowser() override = default;

    // Asks for a browser showing url. False when it cannot even be started; otherwise
    // AfterCreated follows once it is usable (Initialized then answers true).
    virtual bool CreateBrowser(const QString &url) = 0;
    // The browser has been created and its page can take scripts.
    virtual bool Initialized() const = 0;
    // A browser exists (created and not closed or gone).
    virtual bool HasBrowser() const = 0;

    // Runs code in the page's main frame and returns at once; nothing waits for its value.
    // scriptUrl and startLine only label errors inside the page.
    virtual void ExecuteJavaScript(const QString &code, const QString &scriptUrl,
                                   int startLine) = 0;
    // The same for a script with a long value: this one hands it over whole; a browser that
    // can takes it in pieces. Scripts reach the page in the order of these calls either way.
    virtual void ExecuteStreamedJavaScript(const TStreamedScript &script, const QString &scriptUrl,
                                           int startLine)
    {
        ExecuteJavaScript(script.whole(), scriptUrl, startLine);
    }

    virtual void StopLoad() = 0;
    virtual void ReloadIgnoreCache() = 0;
    // Zoom: back to the page's own size; one step smaller (the browser's preset zoom levels).
    virtual void ResetZoomLevel() = 0;
    virtual void DecZoomStep() = 0;

    // Closes the browser; Close (and later BeforeClose) follow once it is gone.
    virtual void CloseBrowser(bool forceClose) = 0;

    // Puts proxy and custom header settings in force (Chromium: relaunch on the same profile,
    // reopening the current address). Throws std::runtime_error when it cannot.
    virtual void ApplyNetworkSettings(const TNetworkSettings &settings) = 0;

    // A picture of the page for the console window; the handler gets a null image on failure.
    virtual void CaptureScreenshot(ScreenshotHandler done) = 0;

    // The browser's own process ids (empty without one): for leak checks and memory figures.
    virtual QList<qint64> processIds() const = 0;
    // Scripts and commands sent to the page that it has not answered yet.
    virtual int pendingCommands() const { return 0; }

Q_SIGNALS:
    void AfterCreated();
    // One line the page wrote to its console.
    void ConsoleMessage(const QString &message);
    void TitleChange(const QString &title);
    // The page's main document was replaced (navigation or reload, whoever started it).
    void PageReplaced(const QString &url);
    // The browser closed: asked for, or an unexpected end (then Gone came first).
    void Close();
    // Every process of the browser has ended.
    void BeforeClose();
    // The browser ended without being asked (crash, killed, pipe lost).
    void Gone(const QString &reason);
    // The first page could not be loaded (no network, name not resolved, refused): the
    // browser's error text ("net::ERR_NAME_NOT_RESOLVED"). Our extension.
    void LoadFailed(const QString &url, const QString &error);
};
