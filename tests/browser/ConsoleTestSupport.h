#pragma once

// Stand-ins for the console tests: a browser that records what the console runs in the page
// (no Chromium), and a minimal engine owning the console (status, page script, settings,
// notification handler), which follows the engine's answers to the console's notifications.

#include "browser/console/IConsoleOwner.h"
#include "browser/console/TConsoleBrowser.h"
#include "browser/console/TFrmConsole.h"
#include "model/TResultQRCodeClass.h"
#include "model/TRetornoAllContacts.h"
#include "util/Helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

// Test output names the kinds.
inline void PrintTo(TTypeHeader kind, std::ostream *out)
{
    *out << TypeHeaderName(kind);
}

namespace console_test {

// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
inline bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond() && clock.elapsed() < timeoutMs)
        WaitPumpingMessages(5);
    return cond();
}

// Lets queued work run (deferred scripts are posted tasks).
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class RecordingBrowser : public TConsoleBrowser
{
public:
    struct Run
    {
        QString script;
        QString url;
        int line;
    };

    bool startable = true;         // CreateBrowser succeeds
    bool initializesAtOnce = true; // usable right after CreateBrowser
    bool reportsClose = true;      // a close request ends in Close/BeforeClose

    std::vector<Run> runs;
    QStringList calls; // every other browser call, in order
    int creates = 0;
    bool created = false;
    bool closed = false;

    bool CreateBrowser(const QString &url) override
    {
        ++creates;
        calls << "CreateBrowser " + url;
        if (!startable)
            return false;
        created = initializesAtOnce;
        if (initializesAtOnce)
            QTimer::singleShot(0, this, [this] { Q_EMIT AfterCreated(); });
        return true;
    }
    bool Initialized() const override { return created && !closed; }
    bool HasBrowser() const override { return created && !closed; }
    void ExecuteJavaScript(const QString &code, const QString &url, int line) override
    {
        runs.push_back({code, url, line});
    }
    // Recorded whole, as the base class hands it over; counted to tell the roads apart.
    void ExecuteStreamedJavaScript(const TStreamedScript &script, const QString &url,
                                   int line) override
    {
        ++streamedRuns;
        TConsoleBrowser::ExecuteStreamedJavaScript(script, url, line);
    }
    int streamedRuns = 0;
    void StopLoad() override { calls << "StopLoad"; }
    void ReloadIgnoreCache() override { calls << "ReloadIgnoreCache"; }
    void ResetZoomLevel() override { calls << "ResetZoomLevel"; }
    void DecZoomStep() override { calls << "DecZoomStep"; }
    void CloseBrowser(bool force) override
    {
        calls << QString("CloseBrowser %1").arg(force);
        if (closed || !reportsClose)
            return;
        closed = true;
        QTimer::singleShot(5, this, [this] {
            Q_EMIT Close();
            Q_EMIT BeforeClose();
        });
    }
    void ApplyNetworkSettings(const TNetworkSettings &) override
    {
        calls << "ApplyNetworkSettings";
    }
    void CaptureScreenshot(ScreenshotHandler done) override { done(QImage()); }
    QList<qint64> processIds() const override
    {
        return closed || !created ? QList<qint64>{} : QList<qint64>{4242};
    }

    // The page's side.
    void line(const QString &text) { Q_EMIT ConsoleMessage(text); }
    void title(const QString &text) { Q_EMIT TitleChange(text); }
    // The page's main document replaced (navigation or reload).
    void replacePage(const QString &url = QStringLiteral("http://wa.test/"))
    {
        Q_EMIT PageReplaced(url);
    }
    void crash()
    {
        closed = true;
        Q_EMIT Gone("killed");
        Q_EMIT Close();
        Q_EMIT BeforeClose();
    }

    QStringList scripts() const
    {
        QStringList out;
        for (const Run &run : runs)
            out << run.script;
        return out;
    }
    QStringList takeScripts()
    {
        const QStringList out = scripts();
        runs.clear();
        return out;
    }
};

// One notification as the engine received it.
struct Notice
{
    TTypeHeader kind;
    QString value;
    QString payloadClass;
};

// The engine's part as far as the console sees it. With `engine` on, notifications move the
// status and trigger the engine's answers (Th_Initializing: own number, then the contacts).
class OwnerStub : public QObject, public IConsoleOwner
{
public:
    TStatusType status = Server_Disconnected;
    bool ready = true;
    QStringList script{"window.injected = (window.injected || 0) + 1;", "var second = 2;"};
    int secondsMonitor = 3;
    int zoom = -1;
    bool hasQrHandler = true;
    bool engine = true;

    std::vector<Notice> notices;
    int afterInject = 0;
    QStringList qrCodes;           // AQrCode of every OnGetQrCode
    int qrDecoded = 0;             // of those, how many decoded to a picture
    std::vector<int> contactLists; // size of every contact list
    QStringList invites;
    QStringList errors;

    QObject *ownerObject() override { return this; }
    TStatusType Status() const override { return status; }
    bool InjectJSReady() const override { return ready; }
    QStringList JSScript() const override { return script; }
    int ConfigSecondsMonitor() const override { return secondsMonitor; }
    int ConfigZoom() const override { return zoom; }
    void RaiseAfterInjectJS() override { ++afterInject; }
    bool HasOnGetQrCode() const override { return hasQrHandler; }
    void RaiseGetQrCode(TResultQRCodeClass *q) override
    {
        qrCodes << q->AQrCode;
        qrDecoded += q->AQrCodeSucess() ? 1 : 0;
    }
    void RaiseGetAllContactList(TRetornoAllContacts *list) override
    {
        contactLists.push_back(int(list->result.size()));
    }
    void RaiseGetInviteGroup(const QString &invite) override { invites << invite; }

    // Installs this owner on a console, as the engine's start does.
    void attach(TFrmConsole &console)
    {
        console.setOwnerForm(this);
        QPointer<TFrmConsole> target(&console);
        console.setOnNotificationCenter(
            [this, target](TTypeHeader kind, const QString &value, TResponseObject *object) {
                notices.push_back({kind, value, object ? object->className() : QString()});
                if (engine)
                    answer(kind, target);
            });
        console.setOnErrorInternal([this](QObject *, const QString &error, const QString &detail) {
            errors << error + " | " + detail;
        });
    }

    int count(TTypeHeader kind) const
    {
        int n = 0;
        for (const Notice &notice : notices)
            n += notice.kind == kind ? 1 : 0;
        return n;
    }
    std::vector<TTypeHeader> kinds() const
    {
        std::vector<TTypeHeader> out;
        for (const Notice &notice : notices)
            out.push_back(notice.kind);
        return out;
    }
    // Only the notifications of the connection's lifecycle (answers may arrive in between).
    std::vector<TTypeHeader> lifecycle() const
    {
        std::vector<TTypeHeader> out;
        for (const Notice &notice : notices)
            if (notice.kind == Th_Connecting || notice.kind == Th_Disconnecting ||
                notice.kind == Th_Disconnected || notice.kind == Th_Destroying ||
                notice.kind == Th_Destroy)
                out.push_back(notice.kind);
        return out;
    }
    const Notice *last(TTypeHeader kind) const
    {
        for (auto it = notices.rbegin(); it != notices.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }

private:
    void answer(TTypeHeader kind, QPointer<TFrmConsole> console)
    {
        switch (kind) {
        case Th_Connected:
            status = Server_Connected;
            break;
        case Th_Initializing:
            if (console) {
                console->GetMyNumber();
                WaitPumpingMessages(40);
            }
            if (console)
                console->GetAllContacts(true);
            break;
        case Th_Disconnected:
            if (status == Server_Connected) {
                status = Server_Disconnected;
                if (console)
                    console->DisConnect();
            }
            break;
        case Th_Initialized:
            status = Inject_Initialized;
            break;
        case Th_Disconnecting:
            status = Server_Disconnecting;
            break;
        case Th_Connecting:
            status = Server_Connecting;
            break;
        case Th_Destroying:
            status = Inject_Destroying;
            break;
        case Th_Destroy:
            status = Inject_Destroy;
            break;
        case Th_Abort:
            status = Server_Disconnected;
            break;
        default:
            break;
        }
    }
};

} // namespace console_test
