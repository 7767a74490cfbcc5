#include "app/TVexException.h"

#include "browser/console/RAdivovJS.h"
#include "util/AppFolder.h"
#include "util/Cp1252.h"
#include "util/IniStore.h"
#include "util/PrivateFiles.h"
#include "util/SecretBox.h"

#include <QFileInfo>
#include <QLocale>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
// Separate from g_writeMutex because now() is called while that one is held, and a std::mutex
// cannot be locked twice by one thread.
std::mutex g_clockMutex;
std::function<QDateTime()> g_clock;

const QString kAsteriscos = QStringLiteral("********************");
const QString kDadosDoErro = QStringLiteral("Dados do Erro:");

QDateTime now()
{
    // A replacement clock runs under this lock, so it must not call setClockForTesting.
    std::lock_guard lock(g_clockMutex);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

// Values come from outside (exception messages, captions); a line break would forge a line.
QString oneLine(QString value)
{
    // The pair goes first so that it leaves one blank: "a\r\nb" becomes "a b" and not "a", two
    // blanks, "b".
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

// The system's short date and long time, the latter without a time-zone name.
QString dateTimeText(const QDateTime &when)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // In a Qt time format the letter t stands for the time zone. The forms with a blank go first
    // so that the blank disappears with the letter: "HH:mm:ss t" becomes "HH:mm:ss".
    timeFormat.remove(QStringLiteral(" t")).remove(QStringLiteral("t ")).remove('t');
    return locale.toString(when.date(), QLocale::ShortFormat) + ' ' +
           locale.toString(when.time(), timeFormat.trimmed());
}

// Adds nothing, not even the closing empty line, unless the window is active and has a focused
// control. ownerSection only selects the spelling of two labels ("Classe" and "Patente" against
// "classe" and "Patent"), so a search of the log by label has to know both.
void appendControlLines(QStringList &lines, const TSenderInfo &sender, bool ownerSection)
{
    if (!sender.formIsActive || !sender.activeControl)
        return;
    const auto &control = *sender.activeControl;
    lines << QStringLiteral("Controle Visual Nome.....: ") + oneLine(control.name);
    if (ownerSection) {
        lines << QStringLiteral("Controle Visual Classe...: ") + oneLine(control.className)
              << QStringLiteral("Controle Visual Patente..: ") + oneLine(control.parentName);
    } else {
        lines << QStringLiteral("Controle Visual classe...: ") + oneLine(control.className)
              << QStringLiteral("Controle Visual Patent...: ") + oneLine(control.parentName);
    }
    lines << QString();
}

// The kind alone decides which fields are read; a Component with a form name filled in still logs
// only its component name.
void appendSenderSection(QStringList &lines, const TSenderInfo &sender)
{
    switch (sender.kind) {
    case TSenderInfo::Kind::Form:
        lines << QStringLiteral("Formulário Nome..........: ") + oneLine(sender.formName)
              << QStringLiteral("Título Formulário........: ") + oneLine(sender.formCaption)
              << QString();
        appendControlLines(lines, sender, false);
        break;
    case TSenderInfo::Kind::OwnedComponent:
        lines << QStringLiteral("Formulário...............: ") + oneLine(sender.formName)
              << QStringLiteral("Título Formulário........: ") + oneLine(sender.formCaption)
              << QString();
        appendControlLines(lines, sender, true);
        break;
    case TSenderInfo::Kind::Component:
        lines << QStringLiteral("Componente...............: ") + oneLine(sender.componentName)
              << QString();
        break;
    case TSenderInfo::Kind::PlainObject:
        lines << QStringLiteral("Objeto...............: ") +
                     oneLine(sender.textForm.isEmpty() ? sender.className : sender.textForm)
              << QString();
        break;
    }
}

// The banner of a new file, else the separator before the next record.
QStringList headLines(bool newFile, const QString &contato)
{
    QStringList lines;
    if (newFile)
        lines << QStringLiteral("Vex Divareva") << oneLine(contato) << QString();
    else
        lines << QString();
    lines << kAsteriscos << kDadosDoErro << QString();
    return lines;
}

QString logPath(const QString &folder, const QDateTime &when)
{
    return folder + QStringLiteral("LogErro_") +
           when.toString(QStringLiteral("dd-MM-yyyy-HH-mm-ss")) + QStringLiteral(".logErro");
}

// Owner-only file in an owner-only folder: the records quote requests and settings.
void appendLines(const QString &folder, const QString &path, const QStringList &lines)
{
    PrivateFiles::makeFolder(folder);
    PrivateFiles::append(
        path, Cp1252::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

QString describe(const TSenderInfo &sender, const TErrorInfo &error)
{
    return oneLine(error.qualifiedClassName + QStringLiteral(": ") + error.message +
                   QStringLiteral(" (") + sender.qualifiedClassName() + ')');
}

void startThread(std::function<void()> body)
{
    std::thread(std::move(body)).detach();
}
} // namespace

void TVexException::closeRepeats() noexcept
{
    try {
        const QString contato = IniStore::readString(kSecaoLog, kChaveContato, kContatoPadrao);
        std::lock_guard lock(m_writeMutex);
        if (const auto due = m_repeats.end())
            writeCount(*due, now(), contato);
    } catch (...) {
    }
}

// At exit the rest of the program (the settings store, Qt's locale data) is being destroyed:
// the log's thread must not touch it any more, and one in the middle of a write is waited for.
void TVexException::stopFlusher() noexcept
{
    std::unique_lock lock(m_writeMutex);
    m_ending = true;
    m_flushDone.wait_for(lock, std::chrono::seconds(2), [this] { return !m_flushing; });
}

TVexException::TVexException()
{
    IniStore::setUnreadableReporter([](const QString &report) {
        LogException(TSenderInfo::plainObject(QStringLiteral("IniStore"),
                                              QStringLiteral("RevivariZirizavu.Util.IniStore")),
                     std::runtime_error(report.toStdString()));
    });
    SecretBox::setFailureReporter([](const SecretBox::Error &error) {
        LogException(TSenderInfo::plainObject(QStringLiteral("SecretBox"),
                                              QStringLiteral("RevivariZirizavu.Util.SecretBox")),
                     error);
    });
    // A page script download refused for its signature or encoding is kept on record.
    RAdivovJS::setRefusalLog([](const QString &text) {
        LogException(
            TSenderInfo::plainObject(QStringLiteral("RAdivovJS"), QStringLiteral("uRAdivov.JS")),
            TErrorInfo{QStringLiteral("EScriptRefused"),
                       QStringLiteral("uRAdivov.JS.EScriptRefused"), text});
    });
}

TVexException &TVexException::instance()
{
    // Never destroyed: the password reporter may still call it while the program ends.
    static TVexException *log = [] {
        auto *created = new TVexException;
        std::atexit([] { TVexException::instance().stopFlusher(); });
        return created;
    }();
    return *log;
}

void TVexException::setClockForTesting(std::function<QDateTime()> clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

QStringList TVexException::recordLines(bool newFile, const QString &contato, const QDateTime &when,
                                       const TSenderInfo &sender, const TErrorInfo &error)
{
    QStringList lines = headLines(newFile, contato);
    lines << QStringLiteral("DATA/HORA................: ") + dateTimeText(when)
          << QStringLiteral("Unit Erro................: ") + oneLine(sender.unitName)
          << QStringLiteral("Nome Classe Principal....: ") + oneLine(sender.className)
          << QStringLiteral("QualifiedClassName.......: ") + oneLine(sender.qualifiedClassName())
          << QStringLiteral("Classe Erro..............: ") + oneLine(error.className)
          << QStringLiteral("QualifiedClassName Error.: ") + oneLine(error.qualifiedClassName)
          << QStringLiteral("Descrição Erro...........: ") + oneLine(error.message) << QString();
    appendSenderSection(lines, sender);
    return lines;
}

void TVexException::VexException(const TSenderInfo &sender, const TErrorInfo &error) noexcept
{
    try {
        // Read before taking the lock: the settings store must never wait on the log.
        const QString contato = IniStore::readString(kSecaoLog, kChaveContato, kContatoPadrao);
        const QString folder = AppFolder::PastaAplicacao() + QStringLiteral("LogsErro/");
        std::lock_guard lock(m_writeMutex);
        const QDateTime when = now();
        // Everything but the date line tells one error from another.
        const QString key = recordLines(false, {}, {}, sender, error).join('\n');
        std::optional<TErrorRepeats::Summary> due;
        const bool write = m_repeats.admit(folder, key, describe(sender, error), when, &due);
        if (due)
            writeCount(*due, when, contato);
        if (write) {
            const QString path = logPath(folder, when);
            const bool newFile = !QFileInfo::exists(path);
            appendLines(folder, path, recordLines(newFile, contato, when, sender, error));
        }
        if (m_repeats.counting())
            startFlusher();
    } catch (...) {
        // A logger never raises.
    }
}

void TVexException::writeCount(const TErrorRepeats::Summary &count, const QDateTime &when,
                               const QString &contato)
{
    // Its folder removed meanwhile (an application folder of tests): never made again for this.
    if (!QFileInfo(count.folder).isDir())
        return;
    const QString path = logPath(count.folder, when);
    QStringList lines = headLines(!QFileInfo::exists(path), contato);
    lines << QStringLiteral("DATA/HORA................: ") + dateTimeText(when)
          << QStringLiteral("Repetições...............: %1 vez(es) mais entre %2 e %3, sem "
                            "registro próprio: %4")
                 .arg(count.count)
                 .arg(dateTimeText(count.first), dateTimeText(count.last), count.description)
          << QString();
    appendLines(count.folder, path, lines);
}

void TVexException::flushRepeats() noexcept
{
    try {
        const QString contato = IniStore::readString(kSecaoLog, kChaveContato, kContatoPadrao);
        std::lock_guard lock(m_writeMutex);
        const QDateTime when = now();
        if (const auto due = m_repeats.expire(when))
            writeCount(*due, when, contato);
    } catch (...) {
    }
}

// Called with the lock held. One thread at most, and only while a count is open.
void TVexException::startFlusher()
{
    if (m_flusherRunning)
        return;
    startThread([this] { runFlusher(); });
    m_flusherRunning = true;
}

void TVexException::runFlusher()
{
    std::unique_lock lock(m_writeMutex);
    while (m_repeats.counting() && !m_ending) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        lock.lock();
        if (m_ending)
            break; // the program ends: its settings store may already be gone
        m_flushing = true;
        lock.unlock();
        flushRepeats();
        lock.lock();
        m_flushing = false;
        m_flushDone.notify_all();
    }
    m_flusherRunning = false;
}

void LogException(const TSenderInfo &sender, const TErrorInfo &error) noexcept
{
    // instance() may allocate on first use, outside the try block in VexException, and an
    // exception leaving a noexcept function ends the program.
    try {
        TVexException::instance().VexException(sender, error);
    } catch (...) {
    }
}

void LogException(const TSenderInfo &sender, const std::exception &error) noexcept
{
    try {
        LogException(sender, TErrorInfo::from(error));
    } catch (...) {
    }
}

void LogException(const QObject *sender, const std::exception &error) noexcept
{
    // The called overload is noexcept, but its arguments are built here: fromObject may run the
    // widget describer and both factories create strings, so this try has to cover them.
    try {
        LogException(TSenderInfo::fromObject(sender), TErrorInfo::from(error));
    } catch (...) {
    }
}
