#pragma once

// Shared by the engine tests: one application folder and browser runtime per test process (the
// runtime starts once per process), the page simulator, a browser that records every script
// instead of running it, and a wait on the event loop.

#include "browser/console/TCEFConfig.h"
#include "browser/console/TConsoleBrowser.h"
#include "engine/RAdivov.h"
#include "support/PageSimulator.h"
#include "support/SimulatorPages.h"
#include "support/TestFolder.h"

#include "util/AppFolder.h"
#include "util/IniStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace engine_test {

// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
inline bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Services the event loop for about ms milliseconds (for "nothing more happens" checks).
inline void pump(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The application folder, the page simulator and the browser runtime of this test process:
// Config.ini points the browser at the simulator, and the simulator's page script is the
// local "js.abr".
class Environment
{
public:
    static Environment &get()
    {
        static Environment environment;
        return environment;
    }
    PageSimulator &simulator() { return *m_simulator; }
    // Whether the browser runtime started (it needs the Chromium executable).
    bool started() const { return m_started; }
    const TestFolder &folder() const { return *m_folder; }
    // Removes the browser profile, so the next browser starts logged out.
    void clearProfile() const { QDir(GlobalCEFApp->userDataDir()).removeRecursively(); }

private:
    Environment()
        : m_folder(std::make_unique<TestFolder>()), m_simulator(std::make_unique<PageSimulator>())
    {
        useSimulatorPages(*m_simulator);
        m_started = GlobalCEFApp->StartMainProcess();
    }
    std::unique_ptr<TestFolder> m_folder;
    bool m_started = false;
    std::unique_ptr<PageSimulator> m_simulator;
};

// A browser that records the scripts it is given. It is created at once and closes when asked;
// a script that only writes a console line (console.log("...")) answers with that line, as a
// page does. Its state outlives it, so a test reads it after the console is gone.
class RecordingBrowser : public TConsoleBrowser
{
public:
    struct State
    {
        QStringList scripts;
        // When each script reached the browser, one per script (a test that reads it clears
        // it with scripts).
        std::vector<std::chrono::steady_clock::time_point> times;
        int created = 0;
        bool closed = false;
        bool answerConsoleLog = true;
        bool reportClose = true; // false: a browser that ends without saying so
        QPointer<RecordingBrowser> browser;
    };

    explicit RecordingBrowser(std::shared_ptr<State> state) : m_state(std::move(state))
    {
        m_state->browser = this;
    }

    bool CreateBrowser(const QString &) override
    {
        m_created = true;
        ++m_state->created;
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT AfterCreated(); }, Qt::QueuedConnection);
        return true;
    }
    bool Initialized() const override { return m_created && !m_closed; }
    bool HasBrowser() const override { return m_created && !m_closed; }
    void ExecuteJavaScript(const QString &code, const QString &, int) override
    {
        m_state->scripts << code;
        m_state->times.push_back(std::chrono::steady_clock::now());
        static const QRegularExpression log(QStringLiteral(R"re(^console\.log\("(.*)"\);$)re"));
        const auto match = log.match(code);
        if (match.hasMatch() && m_state->answerConsoleLog) {
            const QString line = match.captured(1);
            QMetaObject::invokeMethod(
                this, [this, line] { Q_EMIT ConsoleMessage(line); }, Qt::QueuedConnection);
        }
    }
    void StopLoad() override {}
    void ReloadIgnoreCache() override {}
    void ResetZoomLevel() override {}
    void DecZoomStep() override {}
    void CloseBrowser(bool) override
    {
        if (m_closed)
            return;
        m_closed = true;
        m_state->closed = true;
        if (!m_state->reportClose)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT Close();
                Q_EMIT BeforeClose();
            },
            Qt::QueuedConnection);
    }
    void ApplyNetworkSettings(const TNetworkSettings &) override {}
    void CaptureScreenshot(ScreenshotHandler done) override { done(QImage()); }
    QList<qint64> processIds() const override { return {}; }

    // A title change of the page (the logout's reload shows one).
    void changeTitle(const QString &title) { Q_EMIT TitleChange(title); }
    // The browser fails as a crashed or frozen one does: Gone at once, its end right after.
    void fail(const QString &reason)
    {
        m_closed = true;
        m_state->closed = true;
        Q_EMIT Gone(reason);
        // From the event dispatcher, as a process end is seen: a posted call would sit behind
        // the console's shutdown message until its handler returns.
        QTimer::singleShot(1, this, [this] {
            Q_EMIT Close();
            Q_EMIT BeforeClose();
        });
    }

private:
    std::shared_ptr<State> m_state;
    bool m_created = false;
    bool m_closed = false;
};

// The factory an engine uses to drive recording browsers sharing one state.
inline RAdivov::BrowserFactory recordingFactory(const std::shared_ptr<RecordingBrowser::State> &s)
{
    return [s] { return std::make_unique<RecordingBrowser>(s); };
}

} // namespace engine_test
