// The console window: the page picture, the bar, the logo, and closing/minimizing rules.

#include "browser/ConsoleTestSupport.h"
#include "gui/TFrmConsoleWindow.h"
#include "support/QStringPrinter.h"
#include "util/TEngineTexts.h"

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace console_test;

namespace {
// Builds a console around a recording browser and finds the window that the installed factory made
// for it. The console is created without a parent, so the destructor deletes it before the factory
// is removed.
class ConsoleWindow : public ::testing::Test
{
protected:
    ConsoleWindow()
    {
        TFrmConsoleWindow::install();
        auto recording = std::make_unique<RecordingBrowser>();
        // Keep the raw pointer now, because the next line moves ownership to the console.
        browser = recording.get();
        console = new TFrmConsole(nullptr, std::move(recording));
        owner.attach(*console);
        console->Connect();
        // The console creates its window through the factory, so the test searches the top-level
        // widgets, which include hidden ones.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<TFrmConsoleWindow *>(w))
                window = candidate;
    }
    ~ConsoleWindow() override
    {
        delete console.data();
        TConsoleView::Factory::install({});
    }

    OwnerStub owner;
    RecordingBrowser *browser = nullptr;
    // QPointer turns null when its object is destroyed, which lets a test check that closing did
    // not delete the window.
    QPointer<TFrmConsole> console;
    QPointer<TFrmConsoleWindow> window;
};
} // namespace

TEST_F(ConsoleWindow, ShownWithTheTitleAndVersionAndThePagePicture)
{
    ASSERT_NE(window, nullptr);
    // Connecting creates the window but leaves it hidden until Show().
    EXPECT_FALSE(window->isVisible());
    console->Show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QLabel *>("Lbl_Caption")->text(), EngineText(TXT_COMPONENT_TITLE));
    EXPECT_EQ(window->findChild<QLabel *>("lbl_Versao")->text(), "V. 4.0.4.0");
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::green);
    window->showPage(page);
    EXPECT_FALSE(window->findChild<QLabel *>("Pnl_Geral")->pixmap().isNull());
}

TEST_F(ConsoleWindow, LogoClearsThePageConsoleAtOnce)
{
    QTest::mouseClick(window->findChild<QToolButton *>("Img_LogoInject"), Qt::LeftButton);
    // Exactly one script is expected, sent during the click itself with no further step.
    EXPECT_EQ(browser->scripts(), QStringList{"console.clear();"});
}

TEST_F(ConsoleWindow, HoveringTheVersionShowsMemoryFigures)
{
    QLabel *version = window->findChild<QLabel *>("lbl_Versao");
    // Delivered straight to the label, so the result does not depend on where the real pointer is.
    // The tooltip is read only after this event.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(version, &enter);
    const QStringList lines = version->toolTip().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(EngineText(TXT_MEM_APP)));
    EXPECT_TRUE(lines[0].endsWith(" Mb"));
    EXPECT_TRUE(lines[3].startsWith(EngineText(TXT_MEM_LOAD)));
    EXPECT_TRUE(lines[3].endsWith(" %"));
}

TEST_F(ConsoleWindow, CloseAndMinimizeOnlyHideWhileTheConsoleLives)
{
    console->Show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(console->Visible());
    // The window must survive being closed, since the same object is shown again next.
    ASSERT_TRUE(window);

    console->Show();
    window->setWindowState(Qt::WindowMinimized);
    // Lets any queued handling of the state change run before visibility is checked.
    QApplication::processEvents();
    EXPECT_FALSE(console->Visible());
    EXPECT_FALSE(window->isVisible());
}
