#pragma once

#include <QTemporaryDir>

// The scratch folder a test program uses as XDG_CONFIG_HOME, so per-user files (the password
// key) never touch the user's own, and as XDG_RUNTIME_DIR where none is set. Its name carries the
// program's process id: a program that was killed (a time-out) cannot remove its folder, so the
// next one removes those whose program no longer runs. Made before the Qt application object, set
// in the environment here.
class TestConfigHome
{
public:
    TestConfigHome();

private:
    // The name of this program's folder, once the stale ones are gone.
    static QString freshTemplate();
    static void removeStale();
    QTemporaryDir m_dir;
};
