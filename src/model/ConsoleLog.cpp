#include "model/ConsoleLog.h"

#include "util/AppFolder.h"
#include "util/PrivateFiles.h"

#include <QFile>

#include <memory>
#include <mutex>

namespace {

std::mutex g_providerLock;
std::shared_ptr<const ConsoleLog::SettingsProvider> g_provider;

// Every writer of the log in the process appends under this one lock.
std::mutex g_writeLock;

QByteArray toAscii(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            out.append(char(unit));
            continue;
        }
        // A surrogate pair is one character and becomes one '?'.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append('?');
    }
    return out;
}

} // namespace

void ConsoleLog::setSettingsProvider(SettingsProvider provider)
{
    auto shared = provider ? std::make_shared<const SettingsProvider>(std::move(provider))
                           : std::shared_ptr<const SettingsProvider>();
    std::lock_guard lock(g_providerLock);
    g_provider = std::move(shared);
}

std::optional<ConsoleLogSettings> ConsoleLog::settings()
{
    std::shared_ptr<const SettingsProvider> provider;
    {
        std::lock_guard lock(g_providerLock);
        provider = g_provider;
    }
    // Called outside the lock: the provider may take locks of its own.
    if (!provider)
        return std::nullopt;
    try {
        return (*provider)();
    } catch (...) {
        return std::nullopt; // unreadable settings count as none
    }
}

bool ConsoleLog::isActive()
{
    const std::optional<ConsoleLogSettings> current = settings();
    return current && current->LogConsoleActive && !current->LogConsole.isEmpty();
}

QString ConsoleLog::defaultFolder()
{
    return AppFolder::PastaAplicacao() + QStringLiteral("Log/");
}

QString ConsoleLog::fileName(const QString &folder, const QDateTime &when)
{
    return folder + QStringLiteral("ConsoleMessage") + when.toString(QStringLiteral("yyMMdd_HH")) +
           QStringLiteral(".log");
}

QByteArray ConsoleLog::record(const QString &text, const QString &header, const QDateTime &when)
{
    const QString time = when.toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
    const QString head = header.isEmpty() ? QStringLiteral("[") + time + QStringLiteral("]  ")
                                          : QStringLiteral("[") + time + QStringLiteral(" - ") +
                                                header + QStringLiteral("]  ");
    QByteArray out;
    // A raw console line gets an extra blank line in front, so the lines stand apart.
    if (header == QLatin1String("CONSOLE"))
        out += "\r\n";
    out += "\r\n" + toAscii(head) + "\r\n" + toAscii(text);
    return out;
}

void WriteConsoleLog(const QString &text, const QString &header) noexcept
{
    try {
        const std::optional<ConsoleLogSettings> settings = ConsoleLog::settings();
        if (!settings || !settings->LogConsoleActive || settings->LogConsole.isEmpty())
            return;
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray bytes = ConsoleLog::record(text, header, now);
        std::lock_guard lock(g_writeLock);
        // The page's answers quote messages and contacts: for the owner only.
        PrivateFiles::makeFolder(settings->LogConsole);
        PrivateFiles::append(ConsoleLog::fileName(settings->LogConsole, now), bytes);
    } catch (...) {
        // The log must never disturb its caller.
    }
}
