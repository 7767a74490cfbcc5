#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread (self-pipe: the handler only
// writes one byte; a socket notifier reads it in the event loop). A second signal gets the
// default action, so a stuck shutdown can still be interrupted.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; one instance per process. Needs a QCoreApplication.
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

Q_SIGNALS:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
