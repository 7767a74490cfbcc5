#include "browser/console/TChromiumConsoleBrowser.h"

#include "browser/console/TCEFConfig.h"
#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/DevToolsConnection.h"
#include "browser/devtools/DevToolsPage.h"
#include "browser/devtools/DevToolsStreamedEvaluation.h"
#include "browser/devtools/PageWatchdog.h"
#include "util/Helpers.h"
#include "util/UiThread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonObject>
#include <array>
#include <malloc.h>
#include <stdexcept>
#include <utility>

namespace {

// Chromium's preset zoom levels below the page's own size, nearest first.
constexpr std::array<double, 7> kZoomOut{0.9, 0.8, 0.75, 0.67, 0.5, 0.33, 0.25};

void logFailure(const char *what, const DevToolsReply &reply)
{
    if (!reply.ok)
        qWarning().noquote() << "Chromium:" << what << "failed:" << reply.errorMessage;
}

} // namespace

TChromiumConsoleBrowser::TChromiumConsoleBrowser(QObject *parent)
    : TConsoleBrowser(parent), m_watchIntervalMs(PageWatchdog::kIntervalMs),
      m_watchDeadlineMs(PageWatchdog::kDeadlineMs)
{
}

TChromiumConsoleBrowser::~TChromiumConsoleBrowser()
{
    if (m_chromium) {
        m_chromium->disconnect(this);
        delete m_chromium.data();
    }
}

bool TChromiumConsoleBrowser::CreateBrowser(const QString &url)
{
    if (m_chromium && m_chromium->state() != ChromiumBrowser::State::Closed)
        return true; // one browser per console
    m_url = url;
    m_network = TNetworkSettings::current();
    m_closeReported = false;
    QStringList extra;
    try {
        extra = m_network ? m_network->chromiumArguments() : QStringList{};
    } catch (const std::exception &e) {
        qWarning().noquote() << "Chromium: network settings not used:" << e.what();
        m_network.reset();
    }
    return launch(extra, true);
}

bool TChromiumConsoleBrowser::launch(const QStringList &extraArguments, bool announce)
{
    const TCEFConfig::LaunchCommand command = GlobalCEFApp->launchCommand();
    if (command.program.isEmpty()) {
        qWarning() << "Chromium: no browser executable (the browser runtime was not started)";
        return false;
    }
    if (m_chromium)
        retire(m_chromium);
    m_initialized = false;
    m_zoomStep = 0;
    auto *chromium = new ChromiumBrowser(this);
    chromium->setOutputFile(GlobalCEFApp->logFile());
    chromium->setNiceness(command.niceness);
    QString error;
    if (!chromium->start(command.program,
                         command.arguments + extraArguments +
                             QStringList{QStringLiteral("about:blank")},
                         &error)) {
        qWarning().noquote() << "Chromium: start failed:" << error;
        delete chromium;
        return false;
    }
    m_chromium = chromium;
    m_unconfirmed = 0;
    m_waiting.clear(); // asked of the browser before this one
    m_streaming = nullptr;
    connect(chromium, &ChromiumBrowser::gone, this, &TChromiumConsoleBrowser::onGone);
    connect(chromium, &ChromiumBrowser::closed, this, &TChromiumConsoleBrowser::onClosed);
    watch(chromium);
    DevToolsPage *page = chromium->page();
    connect(page, &DevToolsPage::consoleMessage, this,
            [this](const QString &, const QString &text) { Q_EMIT ConsoleMessage(text); });
    connect(page, &DevToolsPage::titleChanged, this, &TConsoleBrowser::TitleChange);
    connect(page, &DevToolsPage::mainFrameNavigated, this, &TConsoleBrowser::PageReplaced);
    page->attach([this, announce](const DevToolsReply &reply) {
        if (!reply.ok) {
            qWarning().noquote() << "Chromium: page not attached:" << reply.errorMessage;
            return; // not initialized: the console's connect gives up in time
        }
        prepare(announce);
    });
    return true;
}

// A page that crashes, detaches or stops answering leaves the process running and the pipe
// open: each counts as the browser's end, and takes the road of an unexpected exit.
void TChromiumConsoleBrowser::watch(ChromiumBrowser *chromium)
{
    DevToolsPage *page = chromium->page();
    QPointer<ChromiumBrowser> watched(chromium);
    // The browser process itself still answers when only the page is lost: it is closed in
    // order, so what the page stored (the login) is written out first.
    const auto pageLost = [watched](const QString &reason) {
        if (watched)
            watched->fail(reason, true);
    };
    connect(page, &DevToolsPage::crashed, chromium,
            [pageLost] { pageLost(QStringLiteral("the page's renderer crashed or was killed")); });
    connect(page, &DevToolsPage::detached, chromium, [pageLost](const QString &reason) {
        pageLost(QStringLiteral("the page was detached: %1").arg(reason));
    });
    m_watchdog = new PageWatchdog(page, page);
    m_watchdog->setTiming(m_watchIntervalMs, m_watchDeadlineMs);
    QPointer<ChromiumProcess> process(chromium->process());
    m_watchdog->setWatchedProcesses(
        [process] { return process ? process->processIds() : QList<qint64>(); });
    connect(m_watchdog, &PageWatchdog::unresponsive, chromium, [watched](const QString &reason) {
        if (watched)
            watched->fail(reason);
    });
}

// A headless browser tells the page so in its user agent; the page gets the desktop one.
void TChromiumConsoleBrowser::prepare(bool announce)
{
    QPointer<ChromiumBrowser> chromium = m_chromium;
    chromium->connection()->send(
        QStringLiteral("Browser.getVersion"), {}, {},
        [this, chromium, announce](const DevToolsReply &version) {
            if (!chromium || chromium != m_chromium)
                return;
            UiThread::guarded("Chromium prepare", [&] {
                QString agent = version.result.value(QStringLiteral("userAgent")).toString();
                if (!agent.isEmpty())
                    chromium->page()->setUserAgent(
                        agent.replace(QStringLiteral("HeadlessChrome"), QStringLiteral("Chrome")),
                        [](const DevToolsReply &r) { logFailure("user agent", r); });
                applySettingsToPage();
                chromium->process()->noteScratchDir();
                m_initialized = true;
                if (m_watchdog)
                    m_watchdog->start();
                chromium->page()->navigate(m_url, [this, chromium](const DevToolsReply &r) {
                    logFailure("navigation", r);
                    // Without this the login would wait for a page that never comes.
                    if (!r.ok && chromium && chromium == m_chromium && HasBrowser())
                        Q_EMIT LoadFailed(m_url, r.errorMessage);
                });
                if (announce)
                    Q_EMIT AfterCreated();
            });
        });
}

void TChromiumConsoleBrowser::applySettingsToPage()
{
    if (!m_network)
        return;
    DevToolsPage *page = m_chromium->page();
    const QJsonObject headers = m_network->extraHttpHeaders();
    if (!headers.isEmpty())
        page->setExtraHttpHeaders(headers,
                                  [](const DevToolsReply &r) { logFailure("custom header", r); });
    if (const auto login = m_network->proxyCredentials())
        page->setProxyCredentials(login->username, login->password,
                                  [](const DevToolsReply &r) { logFailure("proxy login", r); });
}

bool TChromiumConsoleBrowser::HasBrowser() const
{
    return m_chromium && m_chromium->isRunning() && m_chromium->page()->isAttached();
}

void TChromiumConsoleBrowser::ExecuteJavaScript(const QString &code, const QString &, int)
{
    if (!HasBrowser())
        return;
    if (m_streaming || !m_waiting.empty()) {
        ++m_unconfirmed;
        m_waiting.push_back({code, std::nullopt});
        return;
    }
    ++m_unconfirmed;
    executeNow(code);
}

void TChromiumConsoleBrowser::executeNow(const QString &code)
{
    if (!HasBrowser()) {
        if (m_unconfirmed > 0)
            --m_unconfirmed;
        return;
    }
    m_chromium->page()->execute(code, [this, chromium = m_chromium](const DevToolsReply &) {
        if (chromium && chromium == m_chromium && m_unconfirmed > 0)
            --m_unconfirmed;
    });
}

void TChromiumConsoleBrowser::ExecuteStreamedJavaScript(const TStreamedScript &script,
                                                        const QString &, int)
{
    if (!HasBrowser())
        return;
    ++m_unconfirmed;
    if (m_streaming || !m_waiting.empty())
        m_waiting.push_back({QString(), script});
    else
        startStreamed(script);
}

// A value that cannot be read (its file gone meanwhile) fails like a script the page refused.
void TChromiumConsoleBrowser::startStreamed(const TStreamedScript &script)
{
    auto value = std::make_shared<TStreamedValue>(script.value);
    if (!HasBrowser() || !value->open()) {
        if (HasBrowser())
            qWarning("a streamed script was dropped: its value could not be opened");
        if (m_unconfirmed > 0)
            --m_unconfirmed;
        return;
    }
    QPointer<ChromiumBrowser> chromium = m_chromium;
    QObject *transfer = DevToolsStreamedEvaluation::start(
        m_chromium->page(), [value] { return value->next(); },
        [script](const QString &expression) { return script.withExpression(expression); },
        [this, chromium](const DevToolsReply &reply) {
            if (!reply.ok)
                logFailure("streamed script", reply);
            if (chromium && chromium == m_chromium && m_unconfirmed > 0)
                --m_unconfirmed;
        });
    m_streaming = transfer;
    // Gone when done, or with its page: either way the scripts behind it go on, in order.
    connect(
        transfer, &QObject::destroyed, this,
        [this] { UiThread::guarded("Chromium waiting scripts", [this] { runWaiting(); }); },
        Qt::QueuedConnection);
}

void TChromiumConsoleBrowser::runWaiting()
{
    while (!m_streaming && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (next.streamed)
            startStreamed(*next.streamed);
        else
            executeNow(next.code);
    }
    // The pieces of the last file were freed, but glibc keeps freed heap top and arena pages
    // mapped: hand them back once no transfer is left.
    if (!m_streaming)
        malloc_trim(0);
}

void TChromiumConsoleBrowser::StopLoad()
{
    if (HasBrowser())
        m_chromium->page()->stopLoading();
}

void TChromiumConsoleBrowser::ReloadIgnoreCache()
{
    if (HasBrowser())
        m_chromium->page()->reload(true);
}

double TChromiumConsoleBrowser::zoomFactor() const
{
    return m_zoomStep == 0 ? 1.0 : kZoomOut[std::min<size_t>(-m_zoomStep, kZoomOut.size()) - 1];
}

void TChromiumConsoleBrowser::ResetZoomLevel()
{
    m_zoomStep = 0;
    if (HasBrowser())
        m_chromium->page()->setZoom(1.0);
}

void TChromiumConsoleBrowser::DecZoomStep()
{
    if (-m_zoomStep < int(kZoomOut.size()))
        --m_zoomStep;
    if (HasBrowser())
        m_chromium->page()->setZoom(zoomFactor());
}

void TChromiumConsoleBrowser::CloseBrowser(bool)
{
    m_initialized = false;
    if (m_watchdog)
        m_watchdog->stop();
    if (m_chromium)
        m_chromium->close(); // Browser.close, then escalating to signals within bounds
}

void TChromiumConsoleBrowser::onGone(const QString &reason)
{
    m_initialized = false;
    if (m_watchdog)
        m_watchdog->stop();
    // Scripts the page took but never confirmed (sends among them) may be lost: say so.
    const int lost = std::exchange(m_unconfirmed, 0);
    m_waiting.clear();
    m_streaming = nullptr;
    Q_EMIT Gone(lost == 0 ? reason
                          : QStringLiteral("%1; %2 script(s) sent to the page not confirmed")
                                .arg(reason)
                                .arg(lost));
}

void TChromiumConsoleBrowser::onClosed()
{
    m_initialized = false;
    if (m_closeReported)
        return;
    m_closeReported = true;
    Q_EMIT Close();
    Q_EMIT BeforeClose();
}

// Ends a browser that is being replaced: quietly, and waiting (bounded) until it is gone so
// the next one can open the same profile.
void TChromiumConsoleBrowser::retire(ChromiumBrowser *browser)
{
    browser->disconnect(this);
    m_watchdog = nullptr; // belongs to the retired page
    if (DevToolsPage *page = browser->page()) {
        page->disconnect(browser); // its end is no failure
        for (PageWatchdog *dog : page->findChildren<PageWatchdog *>())
            dog->stop();
    }
    if (browser->state() == ChromiumBrowser::State::Running) {
        QPointer<ChromiumBrowser> watched(browser);
        browser->close();
        QElapsedTimer clock;
        clock.start();
        while (watched && watched->state() != ChromiumBrowser::State::Closed &&
               clock.elapsed() < kRelaunchCloseMs)
            WaitPumpingMessages(10);
        if (!watched)
            return;
    }
    delete browser; // kills whatever is left
}

// The proxy is a launch flag: the browser is relaunched on the same profile and reopens the
// address (the page reloads, as with a reload); the header and proxy login go to the new page.
void TChromiumConsoleBrowser::ApplyNetworkSettings(const TNetworkSettings &settings)
{
    const QStringList extra = settings.chromiumArguments(); // throws on unusable settings
    m_network = settings;
    if (!m_chromium || m_chromium->state() != ChromiumBrowser::State::Running)
        return; // takes effect with the next browser
    if (!launch(extra, false)) {
        // The old browser is gone already: report it as an unexpected end.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT Gone(QStringLiteral("relaunch failed"));
                onClosed();
            },
            Qt::QueuedConnection);
        throw std::runtime_error("the browser could not be restarted with the network settings");
    }
}

void TChromiumConsoleBrowser::CaptureScreenshot(ScreenshotHandler done)
{
    if (!HasBrowser()) {
        done(QImage());
        return;
    }
    m_chromium->page()->captureScreenshot(
        [done](const DevToolsReply &reply, const QByteArray &png) {
            done(reply.ok ? QImage::fromData(png, "PNG") : QImage());
        });
}

int TChromiumConsoleBrowser::pendingCommands() const
{
    if (!m_chromium || !m_chromium->connection())
        return 0;
    // Scripts waiting behind a file on its way are as unanswered as those sent.
    return m_chromium->connection()->pendingCount() + int(m_waiting.size());
}

QList<qint64> TChromiumConsoleBrowser::processIds() const
{
    if (!m_chromium || !m_chromium->process())
        return {};
    return m_chromium->process()->processIds();
}
