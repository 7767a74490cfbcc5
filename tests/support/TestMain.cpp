#include "support/TestConfigHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run with a Qt application object so timers, queued calls and hand-overs to the UI
// thread work as in the program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestConfigHome configHome;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
