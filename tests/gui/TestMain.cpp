#include "gui/WidgetSenderInfo.h"
#include "support/TestConfigHome.h"

#include <QApplication>
#include <gtest/gtest.h>

// The desktop face's tests need a widget application; the offscreen platform keeps them
// independent of a display.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestConfigHome configHome;
    QApplication app(argc, argv);
    // Windows under test close and hide; only a test may end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    WidgetSenderInfo::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
