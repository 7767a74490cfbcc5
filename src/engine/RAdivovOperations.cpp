// The engine's outgoing, group and contact operations: checks on the caller's thread, then the
// console calls, queued on the UI thread (with or without the random delay) or run directly.

#include "engine/RAdivov.h"

#include "browser/console/TFrmConsole.h"
#include "browser/console/WapiCatalogue.h"
#include "model/TChatList.h"
#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/SafeChatId.h"
#include "util/ServiceMetrics.h"
#include "util/TEngineTexts.h"
#include "util/UiThread.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <random>
#include <utility>

namespace {

const QString kSendFile = QStringLiteral("SendFile: ");

// Counts a send that leaves its operation without being queued (refused, or an error thrown)
// as refused by the engine.
class SendRefusalTally
{
public:
    SendRefusalTally() = default;
    // A copy would run its own destructor and count the same refusal a second time.
    SendRefusalTally(const SendRefusalTally &) = delete;
    SendRefusalTally &operator=(const SendRefusalTally &) = delete;
    ~SendRefusalTally()
    {
        // Runs on every way out, early returns and exceptions alike, so an operation only has to
        // declare the tally before its first check and call queued() after its last step.
        if (!m_queued)
            ServiceMetrics::instance().sendRefused(SendRefusal::Engine);
    }
    void queued() { m_queued = true; }

private:
    bool m_queued = false;
};

} // namespace

// ---- the queued-operation pattern ----------------------------------------------------------

bool RAdivov::consoleExists() const
{
    // FrmConsole belongs to the UI thread; other threads read the engine's copy of its state.
    return UiThread::isCurrent() ? !FrmConsole.isNull() : m_consoleExists.load();
}

// The first check of the queued operations; when it fails they end without a report. The answer
// can be out of date by the time the body runs, which is why runQueued looks at the console again.
bool RAdivov::reachable() const
{
    return !applicationTerminating() && consoleExists();
}

QString RAdivov::number(const QString &value, const QString &prefix)
{
    const QString id = FAdjustNumber->Adjusted(value);
    {
        std::lock_guard lock(m_numberMutex);
        FAdjustNumber->Remember(id);
    }
    // A chat id is put into page-script templates: one that could change a script is refused
    // here already, like one without '@'.
    if (id.contains(QLatin1Char('@')) && SafeChatId::isSafe(id))
        return id;
    report(prefix + EngineText(TXT_INVALID_NUMBER), id);
    return QString();
}

bool RAdivov::required(const QString &value, const QString &detail)
{
    if (!IsBlankText(value))
        return true;
    report(EngineText(TXT_NOTHING_TO_SEND), detail);
    return false;
}

// Rejections reach OnErroAndWarning on the UI thread, like every other event.
void RAdivov::report(const QString &text, const QString &detail)
{
    // On the UI thread the handler has run before this returns. From other threads the call is
    // posted with copies of both texts, because the caller's strings may be gone when it runs.
    if (UiThread::isCurrent()) {
        Int_OnErroAndWarning(this, text, detail);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, text, detail] {
            UiThread::guarded("RAdivov report", [&] { Int_OnErroAndWarning(this, text, detail); });
        },
        Qt::QueuedConnection);
}

int RAdivov::drawDelay(int autoDelay)
{
    // Also keeps the distribution below from getting an upper bound under its lower one. An
    // AutoDelay of 2500 draws from 0 to 2499.
    if (autoDelay <= 0)
        return 0;
    // One generator per thread, so concurrent callers draw without a lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, autoDelay - 1)(generator);
}

// No thread per call: the body waits in the UI thread's scheduler, which holds tens of
// thousands of pending operations in a few hundred bytes each.
void RAdivov::queue(Kind kind, ConsoleCall body, std::optional<SendKind> send, const QString &chat)
{
    const int delay = kind == Kind::Delayed ? m_delaySource(FInjectConfig->AutoDelay) : 0;
    m_scheduler.post(
        std::chrono::milliseconds(delay),
        [this, body = std::move(body), send] { runQueued(body, send); }, chat);
}

void RAdivov::queueInChat(const QString &chat, ConsoleCall body)
{
    queue(Kind::Delayed, std::move(body), std::nullopt, chat);
}

// A send is queued like any delayed operation and counted: accepted now, then delivered when
// it ran in the page or dropped when there was none.
void RAdivov::queueSend(SendKind kind, const QString &chat, ConsoleCall body)
{
    ServiceMetrics::instance().sendAccepted(kind);
    queue(
        Kind::Delayed,
        [this, kind, body = std::move(body)](TFrmConsole &console) {
            body(console); // throws when the page refuses: runQueued counts the drop
            ServiceMetrics::instance().sendDelivered(kind);
        },
        kind, chat);
}

// An operation that finds no usable console (it is gone, its browser failed, or it refuses:
// not connected) ends there. Its caller was told it was accepted, so the drop is reported:
// once per burst, with how many were dropped.
void RAdivov::runQueued(const ConsoleCall &body, std::optional<SendKind> send)
{
    TFrmConsole *console = FrmConsole;
    try {
        if (console && !console->TearingDown()) {
            body(*console);
            return;
        }
    } catch (const std::exception &) {
    }
    if (send)
        ServiceMetrics::instance().sendDropped(*send);
    // Nothing reached a page: the chat's next operation has nothing to be paced behind, so a
    // backlog of one chat drops (and is reported) together, not one delay apart.
    m_scheduler.releaseChain();
    noteDropped();
}

void RAdivov::noteDropped()
{
    // Only the drop that raises the count from 0 starts the timer. Five drops in one burst give
    // one timer and one report of 5.
    if (m_dropped++ > 0)
        return;
    // Delayed operations of one burst come due within AutoDelay of each other (a chat's later
    // ones, paced behind each other, may make reports of their own).
    QTimer::singleShot(std::max(0, FInjectConfig->AutoDelay) + 250, this, [this] {
        UiThread::guarded("RAdivov dropped operations", [this] { reportDropped(); });
    });
}

void RAdivov::reportDropped()
{
    // Reset before the handler is called, so a drop noted while it runs starts a new timer. If the
    // count stayed above 0, noteDropped would never start one again.
    const int dropped = std::exchange(m_dropped, 0);
    if (dropped > 0)
        Int_OnErroAndWarning(this, EngineText(TXT_NOT_CONNECTED_SERVER),
                             kDroppedOperations.arg(dropped));
}

void RAdivov::direct(bool testTerminating, const ConsoleCall &call)
{
    // Everything is captured by reference, here and in many callers, so this depends on the call
    // having finished when run returns.
    UiThread::run([&] {
        // With testTerminating false the call is still made during shutdown as long as a console
        // exists. A missing console is passed over without a report, unlike in runQueued.
        if (testTerminating && applicationTerminating())
            return;
        if (TFrmConsole *console = FrmConsole)
            call(*console);
    });
}

// ---- send operations (queued, delayed) -----------------------------------------------------

void RAdivov::Send(const QString &PNumberPhone, const QString &PMessage, const QString &PEtapa)
{
    SendRefusalTally tally;
    if (!reachable())
        return;
    const QString id = number(PNumberPhone);
    if (id.isEmpty() || !required(PMessage, id))
        return;
    queueSend(SendKind::Text, id, [id, PMessage, PEtapa](TFrmConsole &c) {
        c.ReadMessages(id);
        c.Send(id, PMessage);
        if (!PEtapa.isEmpty())
            c.ReadMessagesAndDelete(id);
    });
    tally.queued();
}

void RAdivov::SendFile(const QString &PNumberPhone, const QString &PFileName,
                       const QString &PMessage)
{
    SendRefusalTally tally;
    if (!reachable())
        return;
    const QString id = number(PNumberPhone, kSendFile);
    if (id.isEmpty())
        return;
    // The file is read under the name that was checked.
    const QString path = WapiCatalogue::trimmed(PFileName);
    // A folder or a device is no file to send: reading it fails, or never ends (/dev/zero).
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        report(kSendFile + EngineText(TXT_INVALID_PATH).replace(QStringLiteral("%s"), PFileName),
               id);
        return;
    }
    // Checked now; read, encoded and handed to the page in pieces only when the send runs, so
    // the file is never held whole (the data URI of a 50 MiB file was 135 MiB of text).
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            report(kSendFile + EngineText(TXT_UNKNOWN_ERROR), id);
            return;
        }
        if (file.size() == 0) {
            report(kSendFile + EngineText(TXT_FILE_ERROR).replace(QStringLiteral("%s"), id), id);
            return;
        }
    }
    const TStreamedValue content = TStreamedValue::fromFile(path, DataUriPrefixForFile(path));
    queueSend(SendKind::File, id, [id, content, PFileName, PMessage](TFrmConsole &c) {
        c.ReadMessages(id);
        c.SendBase64(content, id, PFileName, PMessage);
    });
    tally.queued();
}

void RAdivov::SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                         const QString &vMess)
{
    SendRefusalTally tally;
    if (!reachable())
        return;
    const QString id = number(vNum);
    if (id.isEmpty() || !required(vBase64, id))
        return;
    queueSend(SendKind::File, id, [id, vBase64, vFileName, vMess](TFrmConsole &c) {
        c.ReadMessages(id);
        c.SendBase64(vBase64, id, vFileName, vMess);
    });
    tally.queued();
}

void RAdivov::SendLinkPreview(const QString &PNumberPhone, const QString &PVideoLink,
                              const QString &PMessage)
{
    if (!reachable())
        return;
    const QString id = number(PNumberPhone);
    if (id.isEmpty() || !required(PMessage, id) || !required(PVideoLink, PVideoLink))
        return;
    queueInChat(id, [id, PVideoLink, PMessage](TFrmConsole &c) {
        c.ReadMessages(id);
        c.SendLinkPreview(id, PVideoLink, PMessage);
    });
}

void RAdivov::SendLocation(const QString &PNumberPhone, const QString &PLat, const QString &PLng,
                           const QString &PName, const QString &PAddress)
{
    if (!reachable())
        return;
    const QString id = number(PNumberPhone);
    if (id.isEmpty())
        return;
    if (IsBlankText(PLat) || IsBlankText(PLng)) {
        report(EngineText(TXT_NOTHING_TO_SEND), PLat + PLng);
        return;
    }
    queueInChat(id, [id, PLat, PLng, PName, PAddress](TFrmConsole &c) {
        c.ReadMessages(id);
        c.SendLocation(id, PLat, PLng, PName, PAddress);
    });
}

void RAdivov::SendContact(const QString &PPhoneDestiny, const QString &PPhoneContact,
                          const QString &PNameContact)
{
    if (!reachable())
        return;
    const QString id = number(PPhoneDestiny);
    if (id.isEmpty() || !required(PPhoneContact, PPhoneContact))
        return;
    queueInChat(id, [id, PPhoneContact, PNameContact](TFrmConsole &c) {
        c.SendContact(id, PPhoneContact, PNameContact);
    });
}

void RAdivov::SendButtons(const QString &phoneNumber, const QString &titleText,
                          const QString &buttons, const QString &footerText, const QString &etapa)
{
    if (!reachable())
        return;
    const QString id = number(phoneNumber);
    if (id.isEmpty() || !required(titleText, id))
        return;
    queueInChat(id, [id, titleText, buttons, footerText, etapa](TFrmConsole &c) {
        c.ReadMessages(id);
        c.SendButtons(id, titleText, buttons, footerText, QString());
        if (!etapa.isEmpty())
            c.ReadMessagesAndDelete(id);
    });
}

void RAdivov::SendButtonList(const QString &phoneNumber, const QString &titleText1,
                             const QString &titleText2, const QString &titleButton,
                             const QString &options, const QString &etapa)
{
    if (!reachable())
        return;
    const QString id = number(phoneNumber);
    if (id.isEmpty() || !required(titleText1, id) || !required(titleText2, id) ||
        !required(titleButton, id))
        return;
    queueInChat(id, [id, titleText1, titleText2, titleButton, options, etapa](TFrmConsole &c) {
        c.ReadMessages(id);
        c.SendButtonList(id, titleText1, titleText2, titleButton, options, QString());
        if (!etapa.isEmpty())
            c.ReadMessagesAndDelete(id);
    });
}

void RAdivov::sendPool(const QString &PGroupID, const QString &PTitle, const QString &PSurvey)
{
    if (!reachable())
        return;
    const QString id = number(PGroupID);
    if (id.isEmpty() || !required(PTitle, PTitle))
        return;
    queueInChat(id, [id, PTitle, PSurvey](TFrmConsole &c) { c.SendPool(id, PTitle, PSurvey); });
}

void RAdivov::markUnRead(const QString &vID)
{
    if (!reachable())
        return;
    const QString id = number(vID);
    if (id.isEmpty())
        return;
    queueInChat(id, [id](TFrmConsole &c) { c.MarkUnread(id); });
}

QString RAdivov::GetUnReadMessages()
{
    if (reachable())
        queue(Kind::Delayed, [](TFrmConsole &c) { c.GetUnreadMessages(); });
    // Always empty, whether or not the request was queued, so a caller cannot read an answer or a
    // refusal from it.
    return QString();
}

QString RAdivov::CheckDelivered()
{
    if (reachable())
        queue(Kind::Delayed, [](TFrmConsole &c) { c.CheckDelivered(); });
    return QString();
}

// Also after the page died logged in: the logout then needs a page on the same profile.
void RAdivov::Logtout()
{
    if (applicationTerminating() || !(consoleExists() || m_failedLoggedIn))
        return;
    // Flag and count are set before posting, because the UI thread may start runQueuedLogout
    // before this function has returned.
    m_logoutRequested = true;
    ++m_logoutsPending;
    m_scheduler.post(std::chrono::milliseconds(0), [this] { runQueuedLogout(); });
}

// ---- groups --------------------------------------------------------------------------------

void RAdivov::createGroup(const QString &PGroupName, const QString &PParticipantNumber)
{
    if (!reachable())
        return;
    const QString id = number(PParticipantNumber);
    if (id.isEmpty() || !required(PGroupName, id))
        return;
    queue(Kind::Delayed, [PGroupName, id](TFrmConsole &c) { c.CreateGroup(PGroupName, id); });
}

// A participant change: the number is normalised, the group identifier passed as it is.
void RAdivov::queueParticipant(const QString &PIDGroup, const QString &PNumber,
                               ParticipantCall call)
{
    if (!reachable())
        return;
    // call is a pointer to a member function, applied to the console that exists when the body
    // runs. Undelayed only leaves out the random wait: the call still passes through runQueued, so
    // a drop is reported.
    if (const QString id = number(PNumber); !id.isEmpty())
        queue(Kind::Undelayed, [PIDGroup, id, call](TFrmConsole &c) { (c.*call)(PIDGroup, id); });
}

// A group request whose one argument is required and passed untrimmed.
void RAdivov::queueGroup(const QString &value, GroupCall call)
{
    // number() is left out on purpose: an invitation link need not contain '@' and would be
    // refused there.
    if (reachable() && required(value, value))
        queue(Kind::Undelayed, [value, call](TFrmConsole &c) { (c.*call)(value); });
}

void RAdivov::GroupAddParticipant(const QString &PIDGroup, const QString &PNumber)
{
    queueParticipant(PIDGroup, PNumber, &TFrmConsole::GroupAddParticipant);
}

void RAdivov::GroupRemoveParticipant(const QString &PIDGroup, const QString &PNumber)
{
    queueParticipant(PIDGroup, PNumber, &TFrmConsole::GroupRemoveParticipant);
}

void RAdivov::GroupPromoteParticipant(const QString &PIDGroup, const QString &PNumber)
{
    queueParticipant(PIDGroup, PNumber, &TFrmConsole::GroupPromoteParticipant);
}

void RAdivov::GroupDemoteParticipant(const QString &PIDGroup, const QString &PNumber)
{
    queueParticipant(PIDGroup, PNumber, &TFrmConsole::GroupDemoteParticipant);
}

void RAdivov::GroupLeave(const QString &PIDGroup)
{
    queueGroup(PIDGroup, &TFrmConsole::GroupLeave);
}

void RAdivov::GroupDelete(const QString &PIDGroup)
{
    queueGroup(PIDGroup, &TFrmConsole::GroupDelete);
}

void RAdivov::GroupJoinViaLink(const QString &PLinkGroup)
{
    queueGroup(PLinkGroup, &TFrmConsole::GroupJoinViaLink);
}

void RAdivov::GroupRemoveInviteLink(const QString &PIDGroup)
{
    queueGroup(PIDGroup, &TFrmConsole::revokeGroupInviteLink);
}

void RAdivov::listGroupContacts(const QString &PIDGroup)
{
    // Written out instead of using queueGroup so that both requests share one body: members are
    // asked for first, then administrators. If the first throws, the second is not made and a
    // single drop is noted.
    if (reachable() && required(PIDGroup, PIDGroup))
        queue(Kind::Undelayed, [PIDGroup](TFrmConsole &c) {
            c.listGroupContacts(PIDGroup);
            c.listGroupAdmins(PIDGroup);
        });
}

void RAdivov::CheckIsValidNumber(const QString &PNumberPhone)
{
    if (!reachable())
        return;
    if (const QString id = number(PNumberPhone); !id.isEmpty())
        queue(Kind::Undelayed, [id](TFrmConsole &c) { c.CheckIsValidNumber(id); });
}

void RAdivov::NewCheckIsValidNumber(const QString &PNumberPhone)
{
    if (!reachable())
        return;
    if (const QString id = number(PNumberPhone); !id.isEmpty())
        queue(Kind::Undelayed, [id](TFrmConsole &c) { c.NewCheckIsValidNumber(id); });
}

// ---- direct operations ---------------------------------------------------------------------

void RAdivov::ReadMessages(const QString &vID)
{
    // AutoDelete is read when the call runs on the UI thread. vID is not normalised, so the caller
    // has to pass a complete identifier.
    direct(true, [this, &vID](TFrmConsole &c) {
        if (FInjectConfig->AutoDelete)
            c.ReadMessagesAndDelete(vID);
        else
            c.ReadMessages(vID);
    });
}

void RAdivov::deleteConversation(const QString &PNumberPhone)
{
    // Deletes whatever AutoDelete says, and also takes the identifier as passed.
    direct(true, [&PNumberPhone](TFrmConsole &c) { c.ReadMessagesAndDelete(PNumberPhone); });
}

void RAdivov::CleanALLChat(const QString &PNumber)
{
    // The number is checked inside the call, so without a console it is neither remembered nor
    // reported as invalid.
    direct(true, [this, &PNumber](TFrmConsole &c) {
        if (const QString id = number(PNumber); !id.isEmpty())
            c.CleanChat(id);
    });
}

void RAdivov::GetGroupInviteLink(const QString &PIDGroup)
{
    direct(true, [this, &PIDGroup](TFrmConsole &c) {
        if (required(PIDGroup, PIDGroup))
            c.getGroupInviteLink(PIDGroup);
    });
}

void RAdivov::GetStatusContact(const QString &PNumber)
{
    direct(true, [this, &PNumber](TFrmConsole &c) {
        if (const QString id = number(PNumber); !id.isEmpty())
            c.getStatus(id);
    });
}

void RAdivov::GetMe()
{
    direct(true, [](TFrmConsole &c) { c.fGetMe(); });
}

void RAdivov::SetProfileName(const QString &vName)
{
    direct(true, [&vName](TFrmConsole &c) { c.setNewName(vName); });
}

void RAdivov::SetStatus(const QString &vStatus)
{
    direct(true, [&vStatus](TFrmConsole &c) { c.setNewStatus(vStatus); });
}

void RAdivov::GetAllGroups()
{
    // From here on the shutdown test is switched off: these requests are made for as long as a
    // console exists.
    direct(false, [](TFrmConsole &c) { c.GetAllGroups(false); });
}

void RAdivov::GetAllContacts()
{
    direct(false, [](TFrmConsole &c) { c.GetAllContacts(false); });
}

void RAdivov::GetAllChats()
{
    direct(false, [](TFrmConsole &c) { c.GetAllChats(); });
}

void RAdivov::getProfilePicThumb(const QString &AProfilePicThumbURL)
{
    direct(false, [&AProfilePicThumbURL](TFrmConsole &c) {
        c.GetProfilePicThumbURL(AProfilePicThumbURL);
    });
}

void RAdivov::CheckIsConnected()
{
    direct(false, [](TFrmConsole &c) { c.CheckIsConnected(); });
}

void RAdivov::GetBatteryStatus()
{
    direct(false, [](TFrmConsole &c) { c.GetBatteryLevel(); });
}

void RAdivov::ConsoleClear()
{
    direct(false, [](TFrmConsole &c) { c.consoleClear(); });
}

TChatClass *RAdivov::GetChat(int Pindex) const
{
    // FrmConsole is read without changing threads, so this has to be called on the UI thread.
    TFrmConsole *console = FrmConsole;
    TChatList *list = console ? console->ChatList() : nullptr;
    // The null test must come before the size is read. With 3 chats the valid indexes are 0 to 2;
    // anything else gives nullptr.
    if (!list || Pindex < 0 || std::size_t(Pindex) >= list->result.size())
        return nullptr;
    // The list keeps ownership: the caller must not delete the chat, nor hold the pointer after
    // the list has been replaced.
    return list->result[std::size_t(Pindex)].get();
}
