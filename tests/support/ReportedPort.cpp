#include "support/ReportedPort.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

int ReportedPort::in(const QByteArray &text)
{
    static const QRegularExpression line(QStringLiteral("listening on port (\\d+)"));
    const auto match = line.match(QString::fromLocal8Bit(text));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

int ReportedPort::waitFor(QProcess &process, QByteArray &seen, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        seen += process.readAll();
        if (const int port = in(seen))
            return port;
        if (seen.contains("Servidor Esta com Erro!") || deadline.hasExpired())
            return 0;
        if (process.state() == QProcess::NotRunning)
            return 0;
        process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
    }
}
