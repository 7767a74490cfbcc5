#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Tests run with a Qt application object so timers, queued calls and hand-overs to the UI
// thread work as in the program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Per-user files (the password key) go to a scratch folder, not the user's own.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
