// A login asked for while the engine is still starting its console (the page script download
// pumps events for up to its time-out) joins that start: one console, one browser.

#include "engine/EngineTestSupport.h"

#include "browser/console/TFrmConsole.h"
#include "browser/console/TUrlIndy.h"
#include "support/FakeBrowser.h"
#include "support/RecordingPrompt.h"
#include "support/TestHttpsServer.h"
#include "util/TEngineTexts.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace engine_test;

namespace {

class LoginJoinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TUrlIndy::setExtraCaCertificatesForTesting(TestHttpsServer::testCa());
        // The download hangs: it lasts its whole time-out, as a slow server's would.
        server.answer("/js.abr", TestHttpsServer::Answer{200, {}, {}, true});
        IniStore::writeString("Path Defines", "FrameWork", installFakeBrowser(folder));
        IniStore::writeString("Configuracao Navegador", "URL Script", server.url("/js.abr"));
        ASSERT_TRUE(QFile::copy(PageSimulator::pageScriptPath(), folder.file("js.abr")));
        ASSERT_TRUE(runtime.StartMainProcess()) << runtime.startError().toStdString();
        engine = std::make_unique<RAdivov>(nullptr, &runtime);
        engine->setBrowserFactory(recordingFactory(page));
        engine->InjectJS().AutoUpdateTimeOut = 2;
        ASSERT_TRUE(engine->InjectJS().Ready()); // the local copy is fresh: nothing downloaded
        ASSERT_EQ(server.hits("/js.abr"), 0);
        // The next start is more than 50 minutes later: the download is due.
        const QDateTime later = QDateTime::currentDateTime().addSecs(51 * 60);
        TCEFConfig::setClockForTesting([later] { return later; });
    }
    void TearDown() override
    {
        engine.reset();
        TCEFConfig::setClockForTesting({});
        TUrlIndy::setExtraCaCertificatesForTesting({});
    }

    TestFolder folder;
    TestHttpsServer server;
    TCEFConfig runtime;
    RecordingPrompt prompt;
    std::shared_ptr<RecordingBrowser::State> page = std::make_shared<RecordingBrowser::State>();
    std::unique_ptr<RAdivov> engine;
};

TEST_F(LoginJoinTest, SecondLoginDuringTheDownloadJoinsTheFirst)
{
    // Each login is the main window's AutenticarWhatsapp: FormQrCodeStart(true).
    // The second one comes as soon as the server holds the first one's download request.
    int second = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, engine.get(), [&] {
        if (server.hits("/js.abr") == 0 || second > 0)
            return;
        ++second;
        engine->FormQrCodeStart(true);
    });
    poll.start(5);
    engine->FormQrCodeStart(true);
    poll.stop();
    ASSERT_EQ(second, 1) << "the second login came during the first download";

    pump(100);
    EXPECT_EQ(server.hits("/js.abr"), 1);
    EXPECT_EQ(page->created, 1); // one console, one browser
    ASSERT_TRUE(FrmConsole);
    EXPECT_TRUE(FrmConsole->Conectado());
    // The one console got the QR request (a capture script reached its browser).
    EXPECT_FALSE(page->scripts.isEmpty());
    for (const auto &m : prompt.messages()) // only the failed download is told
        EXPECT_TRUE(m.text.startsWith("Erro HTTP GET (js.abr) ")) << m.text.toStdString();

    // After the scan the engine reaches the logged-in state.
    engine->Int_OnNotificationCenter(Th_Connected, {}, nullptr);
    engine->Int_OnNotificationCenter(Th_Initialized, {}, nullptr);
    EXPECT_TRUE(waitUntil([&] { return engine->Status() == Inject_Initialized; }, 5000))
        << engine->Status();
}

TEST_F(LoginJoinTest, LoginAfterTheStartFindsTheConsole)
{
    engine->FormQrCodeStart(true);
    ASSERT_TRUE(FrmConsole);
    TFrmConsole *first = FrmConsole;
    engine->FormQrCodeStart(true); // not while starting: the usual path, no new console
    pump(50);
    EXPECT_EQ(FrmConsole, first);
    EXPECT_EQ(page->created, 1);
}
} // namespace
