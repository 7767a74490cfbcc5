#include "gui/WidgetSenderInfo.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The desktop face's tests need a widget application; the offscreen platform keeps them
// independent of a display.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Per-user files (the password key) go to a scratch folder, not the user's own.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    WidgetSenderInfo::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
