// The controller's login end to end: headless Chromium on the offline WhatsApp Web simulator,
// started and read the way the REST events do it (from a request thread), then the exit path.

#include "app/MainController.h"

#include "browser/console/TFrmConsole.h"
#include "browser/devtools/ProcessTable.h"
#include "engine/EngineTestSupport.h"
#include "model/TResultQRCodeClass.h"
#include "support/QStringPrinter.h"
#include "support/TcpTestHost.h"
#include "support/TestConstants.h"
#include "util/UiThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace engine_test;

namespace {

// Runs fn on a thread of its own, as a request thread would, servicing the UI thread until it
// has finished; false when it did not finish in time.
bool fromRequestThread(const std::function<void()> &fn)
{
    std::atomic<bool> done{false};
    std::thread request([&] {
        UiThread::guarded("request", fn);
        done = true;
    });
    const bool finished = waitUntil([&] { return done.load(); }, kLongWait);
    request.join(); // the hand-over never outlives the wait: the UI thread served it
    return finished;
}

} // namespace

TEST(MainControllerChromiumTest, LoginFillsTheStateTheRequestsReadAndExitLeavesNoBrowser)
{
    if (!Environment::get().started())
        GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
    PageSimulator &sim = Environment::get().simulator();
    Environment::get().clearProfile(); // logged out
    TResultQRCodeClass::ClearLastQrCode();
    sim.setQrRefreshMs(3000);
    MainController controller(std::make_unique<TcpTestHost>());
    controller.Inject1().Config().AutoDelay = 0;

    ASSERT_TRUE(
        fromRequestThread([&] { UiThread::run([&] { controller.AutenticarWhatsapp(); }); }));
    ASSERT_TRUE(FrmConsole);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList qr = controller.qrcodeAut();
            return qr.size() == 1 && qr[0].startsWith("data:image/png;base64,");
        },
        kLongWait))
        << "no QR code; status " << int(controller.Inject1().Status());
    EXPECT_FALSE(FrmConsole->Visible()) << "the QR code reaches the requests only";

    // The page reports what it shows over HTTP; on a loaded machine the report may lag.
    ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }, kLongWait)) << "no code to scan";
    ASSERT_TRUE(
        waitUntil([&] { return controller.Inject1().Status() == Inject_Initialized; }, kLongWait))
        << "status " << int(controller.Inject1().Status());
    EXPECT_EQ(controller.statusWhatsapp(), "WhatsApp Conectado");
    EXPECT_TRUE(controller.qrcodeAut().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !controller.MeuNumero().isEmpty(); }, kLongWait));
    EXPECT_EQ(controller.MeuNumero(), "+55 (11) 9.8765-4321");

    // A second login asked for while logged in changes nothing.
    ASSERT_TRUE(fromRequestThread([&] { controller.AutenticarWhatsapp(); }));
    EXPECT_EQ(controller.Inject1().Status(), Inject_Initialized);

    ASSERT_TRUE(fromRequestThread([&] { controller.ProcessarListAllContatos(); }));
    ASSERT_TRUE(waitUntil([&] { return !controller.ListContatos().isEmpty(); }, kLongWait));
    const QStringList contacts = controller.ListContatos();
    for (const char *expected :
         {"11911110001|Ana Souza", "11911110002|Bruno Lima", "21922220003|Carla Dias"})
        EXPECT_TRUE(contacts.contains(QString::fromUtf8(expected)))
            << contacts.join("\n").toStdString();
    for (const QString &line : contacts)
        EXPECT_FALSE(line.contains("@")) << line.toStdString();

    QList<std::pair<qint64, qint64>> browser; // pid, start time
    for (qint64 pid : FrmConsole->browser()->processIds())
        if (const auto entry = ProcessTable::entry(pid))
            browser.push_back({pid, entry->startTime});
    ASSERT_FALSE(browser.isEmpty());
    controller.FinalizarAplicacao();
    EXPECT_EQ(controller.Inject1().Status(), Inject_Destroy);
    for (const auto &[pid, start] : browser)
        EXPECT_FALSE(ProcessTable::isAlive(pid, start)) << "browser process " << pid;
}
