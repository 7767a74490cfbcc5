#pragma once

#include "model/ConsoleLog.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>

// Switches the console log on into a fresh application folder for one test and reads back
// everything written; switches it off again afterwards.
class ConsoleLogCapture
{
public:
    explicit ConsoleLogCapture(bool active = true)
    {
        const QString folder = m_folder.path() + QStringLiteral("Log/");
        QDir().mkpath(folder);
        ConsoleLog::setSettingsProvider([folder, active] {
            return ConsoleLogSettings{folder, active};
        });
    }
    ~ConsoleLogCapture() { ConsoleLog::setSettingsProvider({}); }

    QString folder() const { return m_folder.path() + QStringLiteral("Log/"); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    // Every log file's bytes, in name order.
    QByteArray all() const
    {
        QByteArray bytes;
        for (const QString &name : files()) {
            QFile file(folder() + name);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }

private:
    TestFolder m_folder;
};
