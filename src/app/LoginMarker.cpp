#include "app/LoginMarker.h"

#include "browser/console/TCEFConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

LoginMarker::LoginMarker(QString profileFolder) : m_profileFolder(std::move(profileFolder))
{
}

LoginMarker LoginMarker::ofProfile()
{
    return LoginMarker(GlobalCEFApp ? GlobalCEFApp->userDataDir() : QString());
}

QString LoginMarker::path() const
{
    return m_profileFolder.isEmpty() ? QString() : QDir(m_profileFolder).filePath(kFileName);
}

bool LoginMarker::present() const
{
    return !m_profileFolder.isEmpty() && QFileInfo(path()).isFile();
}

void LoginMarker::mark() const
{
    if (m_profileFolder.isEmpty() || present())
        return;
    QDir().mkpath(m_profileFolder);
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n');
    file.commit();
}

void LoginMarker::clear() const
{
    if (!m_profileFolder.isEmpty())
        QFile::remove(path());
}
