/*
 * Sends a long value into a page piece by piece and then runs a script that uses the joined
 * result. start() creates an array in the page and queues the first pump(); after that each reply
 * reaches onPiece(), which calls pump() again to refill the free places. When the source is
 * exhausted and nothing is in flight, runFinal() sends the script, and finish() hands over the
 * outcome and schedules the object's deletion. Reply callbacks hold a QPointer, because a reply
 * may arrive after the object is gone.
 */
#include "browser/devtools/DevToolsStreamedEvaluation.h"

#include "util/UiThread.h"

#include <QMetaObject>
#include <exception>
#include <utility>

namespace {

QString s(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Gives each transfer its own array in the page ("s1", "s2" and so on), so that transfers running
// side by side do not mix their pieces.
int nextKey = 0; // UI thread only

} // namespace

DevToolsStreamedEvaluation *DevToolsStreamedEvaluation::start(DevToolsPage *page, NextPiece next,
                                                              FinalScript final, ReplyHandler done)
{
    auto *transfer =
        new DevToolsStreamedEvaluation(page, std::move(next), std::move(final), std::move(done));
    // The buffer is made first; the pieces follow it in the page's order of commands.
    page->evaluate(
        s("(window.__rzStreams||(window.__rzStreams={}))[\"%1\"]=[];0").arg(transfer->m_key),
        [self = QPointer(transfer)](const DevToolsReply &reply) {
            if (self)
                self->onPiece(reply);
        });
    // The command creating the array counts as in flight too, so the final script also waits for
    // its reply.
    ++transfer->m_inFlight;
    // Queued so that neither the piece source nor, through a failure, the done handler runs inside
    // start().
    QMetaObject::invokeMethod(
        transfer,
        [self = QPointer(transfer)] {
            if (self)
                UiThread::guarded("DevTools streamed evaluation", [&] { self->pump(); });
        },
        Qt::QueuedConnection);
    return transfer;
}

DevToolsStreamedEvaluation::DevToolsStreamedEvaluation(DevToolsPage *page, NextPiece next,
                                                       FinalScript final, ReplyHandler done)
    : QObject(page), m_page(page), m_next(std::move(next)), m_final(std::move(final)),
      m_done(std::move(done)), m_key(s("s%1").arg(++nextKey))
{
}

QString DevToolsStreamedEvaluation::buffer() const
{
    return s("window.__rzStreams[\"%1\"]").arg(m_key);
}

// Fills the free places, then starts the final script if nothing is left to wait for. With two
// pieces and the array command unanswered, the count goes from 1 to 3 and the third read comes
// back empty; the three replies bring it to 0, and the last one leads to runFinal().
void DevToolsStreamedEvaluation::pump()
{
    while (!m_finished && !m_lastRead && m_inFlight < kInFlight) {
        QString piece;
        try {
            piece = m_next();
        } catch (const std::exception &e) {
            finish(DevToolsReply::failure(s("the value could not be read: %1").arg(e.what())));
            return;
        }
        if (piece.isEmpty())
            m_lastRead = true;
        else
            sendPiece(piece);
    }
    if (!m_finished && m_lastRead && m_inFlight == 0)
        runFinal();
}

void DevToolsStreamedEvaluation::sendPiece(const QString &piece)
{
    if (!m_page) {
        finish(DevToolsReply::failure(s("the page is gone")));
        return;
    }
    ++m_inFlight;
    m_page->evaluate(buffer() + s(".push(\"") + piece + s("\");0"),
                     [self = QPointer(this)](const DevToolsReply &reply) {
                         if (self)
                             self->onPiece(reply);
                     });
}

void DevToolsStreamedEvaluation::onPiece(const DevToolsReply &reply)
{
    --m_inFlight;
    // Replies to pieces sent before a failure still arrive; they only lower the count.
    if (m_finished)
        return;
    if (!reply.ok) {
        finish(DevToolsReply::failure(
            s("a piece of the value was refused: %1").arg(reply.errorMessage)));
        return;
    }
    pump();
}

void DevToolsStreamedEvaluation::runFinal()
{
    // Set before the script is sent, so that finish() does not take its reply for an early failure
    // and delete the array a second time.
    m_finished = true;
    if (!m_page) {
        finish(DevToolsReply::failure(s("the page is gone")));
        return;
    }
    m_page->execute(m_final(buffer() + s(".join(\"\")")),
                    [self = QPointer(this)](const DevToolsReply &reply) {
                        if (self)
                            self->finish(reply);
                    });
    // Sent right behind the script, so the buffer is gone once the script has taken its value.
    m_page->evaluate(s("delete window.__rzStreams[\"%1\"];0").arg(m_key));
}

void DevToolsStreamedEvaluation::finish(const DevToolsReply &reply)
{
    const bool failedEarly = !m_finished;
    m_finished = true;
    // After an early failure no final script follows to clean up, so the array is dropped here.
    // The leading test covers a page where the container object was not created.
    if (failedEarly && m_page)
        m_page->evaluate(s("window.__rzStreams&&delete window.__rzStreams[\"%1\"];0").arg(m_key));
    // Moving the handler out first means that a second call would find it empty, so done runs at
    // most once.
    ReplyHandler done = std::exchange(m_done, {});
    deleteLater();
    if (done)
        UiThread::guarded("DevTools streamed evaluation done", [&] { done(reply); });
}
