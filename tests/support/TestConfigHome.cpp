/*
 * Gives the test process its own configuration folder through the environment and sweeps up
 * folders left by dead processes. The sweep runs while the member's constructor argument is
 * computed, before the new folder exists.
 */
#include "support/TestConfigHome.h"

#include <QDir>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {
const QString kPrefix = QStringLiteral("rz-test-config-");
}

TestConfigHome::TestConfigHome() : m_dir(freshTemplate())
{
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    // Without a login session Qt would make /tmp/runtime-<user> and leave it behind.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
}

QString TestConfigHome::freshTemplate()
{
    removeStale();
    // QTemporaryDir replaces the XXXXXX with random characters; the process id before it is what
    // removeStale() reads back.
    return QDir::tempPath() + QLatin1Char('/') + kPrefix + QString::number(::getpid()) +
           QStringLiteral("-XXXXXX");
}

void TestConfigHome::removeStale()
{
    QDir temp(QDir::tempPath());
    for (const QString &name :
         temp.entryList({kPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // For "rz-test-config-4711-AbCdEf" the part up to the next dash gives 4711; a name without
        // a number there is left alone.
        const qint64 owner =
            name.mid(kPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // Signal 0 only asks whether the process exists. ESRCH means it does not; EPERM would mean
        // it runs under another user, so that folder stays.
        if (ok && owner > 0 && owner != ::getpid() && ::kill(pid_t(owner), 0) != 0 &&
            errno == ESRCH)
            QDir(temp.filePath(name)).removeRecursively();
    }
}
