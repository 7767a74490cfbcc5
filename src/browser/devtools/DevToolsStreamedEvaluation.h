#pragma once

#include "browser/devtools/DevToolsPage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Runs one script whose long value reaches the page in pieces: each piece is appended to a
// buffer of the page by a small evaluation of its own, a few in flight at a time (each answer
// lets the next one go, so the pipe never holds more than those few), then the script runs with
// an expression that joins the buffer where the value belongs, and the buffer is dropped. No
// command is large, so the page answers steadily (its watchdog sees progress) and this side
// holds a few pieces at a time. Lives on the UI thread as a child of the page; deletes itself
// when done.
class DevToolsStreamedEvaluation : public QObject
{
public:
    // The next piece of the value, empty at its end; throws std::exception when it cannot.
    // A piece must be plain text inside a double-quoted script string (no quote, backslash or
    // line break): it is written between quotes as it is.
    using NextPiece = std::function<QString()>;
    // The script to run, given the expression that yields the whole value in the page.
    using FinalScript = std::function<QString(const QString &valueExpression)>;
    using ReplyHandler = DevToolsPage::ReplyHandler;

    static constexpr int kInFlight = 4;

    // Starts at once. done is called once, never inside this call: the final script's reply,
    // or the failure of a piece (then the script does not run).
    static DevToolsStreamedEvaluation *start(DevToolsPage *page, NextPiece next, FinalScript final,
                                             ReplyHandler done);

private:
    DevToolsStreamedEvaluation(DevToolsPage *page, NextPiece next, FinalScript final,
                               ReplyHandler done);
    void pump();
    void sendPiece(const QString &piece);
    void onPiece(const DevToolsReply &reply);
    void runFinal();
    void finish(const DevToolsReply &reply);
    QString buffer() const;

    QPointer<DevToolsPage> m_page;
    NextPiece m_next;
    FinalScript m_final;
    ReplyHandler m_done;
    QString m_key;
    int m_inFlight = 0;
    bool m_lastRead = false;
    bool m_finished = false;
};
