/*
 * Redirects the process-wide application folder and key file into temporary directories for the
 * lifetime of the object, and offers file access relative to that folder. Since the redirected
 * paths are global, objects must be nested, not interleaved, for each to restore the right values.
 */
#include "support/TestFolder.h"

#include "util/AppFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestFolder::TestFolder() : m_previous(AppFolder::PastaAplicacao())
{
    AppFolder::SetPastaAplicacao(m_dir.path());
    IniStore::setFilePathForTesting({});
    m_previousKey = SecretBox::setKeyFilePathForTesting(m_keyDir.path() + "/secret.key");
}

TestFolder::~TestFolder()
{
    // Runs before the members are destroyed, so the global paths no longer point at the temporary
    // directories when these are deleted.
    AppFolder::SetPastaAplicacao(m_previous);
    SecretBox::setKeyFilePathForTesting(m_previousKey);
}

QString TestFolder::path() const
{
    return QDir(m_dir.path()).absolutePath() + '/';
}

QString TestFolder::file(const QString &name) const
{
    return path() + name;
}

void TestFolder::write(const QString &name, const QByteArray &bytes) const
{
    // Creates missing parent folders, so a name such as "sub/a.txt" works.
    QDir().mkpath(QFileInfo(file(name)).absolutePath());
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray TestFolder::read(const QString &name) const
{
    QFile f(file(name));
    // A missing file reads as empty, just like a file without content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
