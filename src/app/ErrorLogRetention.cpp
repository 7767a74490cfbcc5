#include "app/ErrorLogRetention.h"

#include "app/TVexException.h"
#include "util/AppFolder.h"
#include "util/IniStore.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {
const QString kPrefix = QStringLiteral("LogErro_");
const QString kSuffix = QStringLiteral(".logErro");
const QString kNameTime = QStringLiteral("dd-MM-yyyy-HH-mm-ss");
} // namespace

ErrorLogRetention::ErrorLogRetention(std::chrono::milliseconds period, QObject *parent)
    : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(period);
    connect(m_timer, &QTimer::timeout, this, [this] { sweep(); });
    m_timer->start();
    sweep();
}

int ErrorLogRetention::keepDays()
{
    const int days = IniStore::readInteger(TVexException::kSecaoLog, kChaveDias, kDiasPadrao);
    return days < 0 ? kDiasPadrao : days;
}

int ErrorLogRetention::removeOlder(const QString &folder, int days, const QDateTime &now)
{
    if (days <= 0)
        return 0;
    const QDateTime limit = now.addDays(-days);
    int removed = 0;
    const QDir dir(folder);
    // Only our own names, and only plain files: a link or anything else the operator put
    // there stays.
    for (const QString &name :
         dir.entryList({kPrefix + '*' + kSuffix}, QDir::Files | QDir::NoSymLinks)) {
        const QString stamp =
            name.mid(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        const QDateTime written = QDateTime::fromString(stamp, kNameTime);
        if (written.isValid() && written < limit && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

void ErrorLogRetention::sweep()
{
    removeOlder(AppFolder::filePath(QStringLiteral("LogsErro")), keepDays(),
                QDateTime::currentDateTime());
}
