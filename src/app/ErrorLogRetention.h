#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>

class QTimer;

// Our extension to the error log: it writes one file per second of error and never removes one,
// so a gateway that errs for months fills its disk. This keeps the files of the last N days
// ([Configuracao Log] "Dias Log", default 30; 0 keeps every file), removing older ones at start
// and then once a period (a day).
class ErrorLogRetention : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChaveDias = QStringLiteral("Dias Log");
    static constexpr int kDiasPadrao = 30;

    // Removes at once, then once per period, from the application folder's "LogsErro".
    explicit ErrorLogRetention(std::chrono::milliseconds period = std::chrono::hours(24),
                               QObject *parent = nullptr);

    // The setting as read now: a missing, unreadable or negative value is the default.
    static int keepDays();
    // Removes the error log files in folder (named "LogErro_dd-mm-yyyy-hh-mm-ss.logErro")
    // whose time in the name lies more than days before now; other files stay. days 0 keeps
    // all. Returns how many were removed.
    static int removeOlder(const QString &folder, int days, const QDateTime &now);

private:
    void sweep();

    QTimer *m_timer = nullptr;
};
