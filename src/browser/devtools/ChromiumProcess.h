#pragma once

#include "browser/devtools/BrowserTempFolder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;

// The Chromium browser process and everything it starts. The browser leads a process group of
// its own (which its helpers share) and carries a tag in its environment (so helpers
// that leave the group, such as the crash handler, are still known as ours). Its DevTools pipe
// sits on descriptors 3 (commands in) and 4 (replies out); no debugging TCP port is ever opened.
// The exit of the main process is noticed at once through a process descriptor on the event
// loop; no thread and no SIGCHLD handler of our own.
class ChromiumProcess : public QObject
{
    Q_OBJECT
public:
    struct Memory
    {
        qint64 rssKiB = 0;
        qint64 pssKiB = 0;
        int processes = 0;
    };

    explicit ChromiumProcess(QObject *parent = nullptr);
    // Still running: SIGTERM, a bounded wait, SIGKILL to every process of ours, then reaped.
    ~ChromiumProcess() override;

    // Where the browser's standard output and error go; empty discards them.
    void setOutputFile(const QString &path) { m_outputFile = path; }
    // How far below this program the browser runs (a nice increment, 0 to 19), so that under
    // load the server answers first and the page catches up with what it was given.
    void setNiceness(int niceness) { m_niceness = niceness; }

    // Starts the browser. "--remote-debugging-pipe" is added when missing; an argument that
    // would open a debugging port is refused.
    bool start(const QString &executable, const QStringList &arguments, QString *error);

    // Our pipe ends, handed over once to whoever speaks the protocol (they then own them).
    int takeReadFd();
    int takeWriteFd();

    qint64 pid() const { return m_pid; }
    bool isRunning() const { return m_pid > 0 && !m_exited; }

    // SIGTERM to the main process: the browser's own orderly exit.
    void terminate();
    // SIGKILL to every process of ours.
    void kill();
    // The end that follows was asked for another way (Browser.close over the pipe).
    void expectExit() { m_stopAsked = true; }

    // The processes of this browser that still exist: its process group and every tagged process.
    QList<qint64> processIds() const;
    // The start of the tag every browser started by the process ownerPid carries in its
    // environment ("NAME=<ownerPid>."), whatever the browser's own number.
    static QByteArray tagPrefix(qint64 ownerPid);
    // Every live (not zombie) process carrying that tag: what is left of the browsers of
    // ownerPid, found even after they left its process group.
    static QList<qint64> processesOf(qint64 ownerPid);

    // Resident and proportional memory summed over processIds().
    Memory memory() const;

    // The profile folder given with --user-data-dir (empty without one).
    QString profileDir() const { return m_profileDir; }
    // The browser's own temporary folder (its TMPDIR, where its scratch folder and the singleton
    // socket of its profile live); empty when none could be made. Removed once the browser has
    // ended, however it ended: a browser that does not end cleanly leaves its scratch behind.
    QString scratchDir() const
    {
        return m_tempFolder.path().isEmpty() ? m_scratchDir : m_tempFolder.path();
    }
    // Looks the scratch folder up through the profile's singleton links (kept for the end).
    void noteScratchDir();

Q_SIGNALS:
    // The main process ended (reaped); `description` says how. Any helpers left are being killed.
    void exited(const QString &description);
    // Every process of ours is gone (or could not be confirmed gone within a bound).
    void finished();

private:
    void watchExit();
    void onMainExited();
    void reap();
    // Counts the end once, as expected when terminate() or kill() asked for it.
    void markExited();
    void killLeftovers(int waitMs = 0);
    void watchLeftovers();
    void closeFds();
    bool waitForExit(int timeoutMs);
    void removeScratch();

    QString m_outputFile;
    int m_niceness = 0;
    QString m_tag; // NAME=value placed in the browser's environment
    QString m_profileDir;
    QString m_scratchDir;
    BrowserTempFolder m_tempFolder;
    qint64 m_pid = 0;
    int m_pidFd = -1;
    int m_readFd = -1;
    int m_writeFd = -1;
    bool m_exited = false;
    bool m_stopAsked = false;
    bool m_finished = false;
    QSocketNotifier *m_exitNotifier = nullptr;
    QTimer *m_exitPoll = nullptr; // when the kernel has no process descriptors
    QTimer *m_leftoverPoll = nullptr;
    QList<QPair<qint64, qint64>> m_leftovers; // pid, start time
    int m_leftoverChecks = 0;
};
