#pragma once

#include "browser/console/TConsoleBrowser.h"
#include "browser/console/TNetworkSettings.h"

#include <QPointer>
#include <QStringList>
#include <deque>
#include <optional>

#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/PageWatchdog.h"

// The console's browser: Chromium headless (a server has no display) with its own profile,
// driven over the DevTools pipe. Created means: the process runs and the page is attached with
// the user agent, custom header and proxy login in force; the address is opened right after.
// An unexpected end is reported at once (Gone, then Close once no process of it is left).
class TChromiumConsoleBrowser : public TConsoleBrowser
{
    Q_OBJECT

public:
    explicit TChromiumConsoleBrowser(QObject *parent = nullptr);
    // Ends a browser still running, bounded (see ChromiumBrowser).
    ~TChromiumConsoleBrowser() override;

    bool CreateBrowser(const QString &url) override;
    bool Initialized() const override { return m_initialized; }
    bool HasBrowser() const override;
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int startLine) override;
    // The value goes in pieces (DevToolsStreamedEvaluation). Scripts asked for meanwhile wait
    // behind it, so the page still runs every script in the order of the calls.
    void ExecuteStreamedJavaScript(const TStreamedScript &script, const QString &scriptUrl,
                                   int startLine) override;
    void StopLoad() override;
    void ReloadIgnoreCache() override;
    void ResetZoomLevel() override;
    void DecZoomStep() override;
    void CloseBrowser(bool forceClose) override;
    void ApplyNetworkSettings(const TNetworkSettings &settings) override;
    void CaptureScreenshot(ScreenshotHandler done) override;
    QList<qint64> processIds() const override;
    int pendingCommands() const override;

    // The running browser (null before the first start); for the benchmark and tests.
    ChromiumBrowser *chromium() const { return m_chromium; }
    // The page's zoom factor in force.
    double zoomFactor() const;

    // How long a relaunch waits for the old browser to end before it is killed.
    static constexpr int kRelaunchCloseMs = 15000;

    // The page watchdog of the next browsers (see PageWatchdog); tests shorten it.
    void setWatchdogTiming(int intervalMs, int deadlineMs)
    {
        m_watchIntervalMs = intervalMs;
        m_watchDeadlineMs = deadlineMs;
    }
    // Scripts handed to the page that it has not confirmed yet.
    int unconfirmedScripts() const { return m_unconfirmed; }

private:
    bool launch(const QStringList &extraArguments, bool announce);
    void prepare(bool announce);
    void applySettingsToPage();
    void onGone(const QString &reason);
    void onClosed();
    void retire(ChromiumBrowser *browser);
    void watch(ChromiumBrowser *chromium);
    void executeNow(const QString &code);
    void startStreamed(const TStreamedScript &script);
    void runWaiting();

    QPointer<ChromiumBrowser> m_chromium;
    QString m_url;
    std::optional<TNetworkSettings> m_network;
    bool m_initialized = false;
    bool m_closeReported = false;
    int m_zoomStep = 0;                // 0: the page's own size; -n: n preset steps smaller
    QPointer<PageWatchdog> m_watchdog; // of the current browser (a child of its page)
    int m_watchIntervalMs;
    int m_watchDeadlineMs;
    int m_unconfirmed = 0;
    // The streamed script on its way, and the scripts asked for after it, in order (a plain
    // script, or a streamed one when script is set).
    QPointer<QObject> m_streaming;
    struct Waiting
    {
        QString code;
        std::optional<TStreamedScript> streamed;
    };
    std::deque<Waiting> m_waiting;
};
