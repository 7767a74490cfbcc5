#include "browser/console/RAdivovJS.h"

#include "browser/console/ScriptSignature.h"
#include "browser/console/TCEFConfig.h"
#include "browser/console/TUrlIndy.h"
#include "model/ConsoleLog.h"
#include "util/Cp1252.h"
#include "util/Helpers.h"
#include "util/TCSVImport.h"
#include "util/TEngineTexts.h"
#include "util/UserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

const QString RAdivovJS::kComponentVersion = QStringLiteral("4.0.4.0");
const QString RAdivovJS::kRuntimeVersion = QStringLiteral("78.3.0");
const QString RAdivovJS::kRefusedPrefix = QStringLiteral("Script recusado (js.abr): ");

namespace {
constexpr int kHeaderLineLimit = 5000;

// A page script's lines: UTF-8 (a byte order mark is dropped), or Windows-1252 for a file
// written on Windows; CR LF, LF or CR end a line.
QStringList toLines(const QByteArray &bytes)
{
    return TCSVImport::splitLines(Cp1252::decodeUtf8OrCp1252(bytes));
}

// The file's lines; a file too large to be a page script reads as empty.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > TUrlIndy::kMaxBodyBytes)
        return {};
    return toLines(file.read(TUrlIndy::kMaxBodyBytes + 1));
}

QByteArray toUtf8(const QStringList &lines)
{
    return (lines.join('\n') + '\n').toUtf8();
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // the decoder works only when its result is taken
    return !utf8.hasError();
}

bool hasMarkers(const QStringList &lines)
{
    const QString text = lines.join('\n');
    for (const char *marker : {"!window.Store", "window.WAPI", "window.Store.Chat."})
        if (!text.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return false;
    return true;
}

// The three header columns, by name, from lines 1 and 2 without their comment mark.
std::optional<RAdivovJSDefine> parseHeader(const QStringList &lines)
{
    if (lines.size() < 2)
        return std::nullopt;
    const QString header = lines[0].mid(2, kHeaderLineLimit) + QStringLiteral("\r\n") +
                           lines[1].mid(2, kHeaderLineLimit);
    TCSVImport csv;
    csv.ImportarCSV_viaTexto(header);
    const TTextTable &table = csv.Registros();
    if (table.recordCount() < 1)
        return std::nullopt;
    RAdivovJSDefine define;
    const std::pair<const char *, QString *> columns[] = {
        {"Version_JS", &define.Version_JS},
        {"Version_RAdivovMin", &define.Version_RAdivovMin},
        {"Version_CEF4Min", &define.Version_CEF4Min},
    };
    for (const auto &[name, target] : columns) {
        const int column = table.columnIndex(QLatin1String(name));
        if (column < 0)
            return std::nullopt;
        *target = table.value(0, column);
    }
    return define;
}

QMutex g_refusalLogMutex;
std::function<void(const QString &)> g_refusalLog;
} // namespace

std::optional<RAdivovJSDefine> RAdivovJS::wholeScriptHeader(const QByteArray &bytes)
{
    if (!isUtf8(bytes))
        return std::nullopt;
    const QStringList lines = toLines(bytes);
    if (lines.size() < kMinLines || !lines.first().contains(';') || !hasMarkers(lines))
        return std::nullopt;
    auto define = parseHeader(lines);
    if (!define || define->Version_JS.isEmpty())
        return std::nullopt;
    return define;
}

std::optional<RAdivovJSDefine> RAdivovJS::headerOf(const QByteArray &bytes)
{
    return parseHeader(toLines(bytes));
}

void RAdivovJS::setRefusalLog(std::function<void(const QString &)> log)
{
    QMutexLocker lock(&g_refusalLogMutex);
    g_refusalLog = std::move(log);
}

RAdivovJS::RAdivovJS(QObject *Owner, TCEFConfig *config)
    : QObject(Owner), m_config(config ? *config : *GlobalCEFApp)
{
    UpdateNow();
}

RAdivovJS::~RAdivovJS()
{
    DelFileTemp();
}

QString RAdivovJS::JSURL() const
{
    return m_config.urlScript();
}

QString RAdivovJS::scratchFile() const
{
    return m_scratch ? m_scratch->fileName() : QString();
}

void RAdivovJS::DelFileTemp()
{
    m_scratch.reset(); // removes the file
}

bool RAdivovJS::UpdateNow()
{
    bool result = false;
    // Without an address there is no download that could fail: the file on disk is read
    // again, so an operator's newer copy wins over the one held in memory.
    const bool canDownload = !JSURL().trimmed().isEmpty();
    if (AutoUpdate && canDownload &&
        (m_config.PathJsOverdue() || !QFile::exists(m_config.PathJs()))) {
        result = loadFrom(downloadCandidate());
        if (!result)
            result = loadFrom(m_config.PathJs());
    } else {
        result = loadFrom(m_config.PathJs());
    }
    m_ready = m_script.size() >= kMinLines;
    return result;
}

bool RAdivovJS::loadFrom(const QString &candidate)
{
    if (!candidate.isEmpty() && QFile::exists(candidate)) {
        m_script = readLines(candidate);
        if (validate(m_script)) {
            m_version = m_define.Version_JS;
            if (m_version.isEmpty())
                m_script.clear();
        } else {
            m_script.clear();
        }
    }
    // A failed source keeps a good script loaded before; it counts as a success below.
    if (m_script.size() < kMinLines) {
        m_script.clear();
        m_version.clear();
        return false;
    }
    m_config.UpdateDateIniFile();
    if (candidate.compare(m_config.PathJs(), Qt::CaseInsensitive) != 0) {
        QSaveFile out(m_config.PathJs());
        if (!out.open(QIODevice::WriteOnly) || out.write(toUtf8(m_script)) < 0 || !out.commit())
            qWarning("cannot write %s: %s", qPrintable(m_config.PathJs()),
                     qPrintable(out.errorString()));
    }
    if (OnUpdateJS)
        OnUpdateJS(this);
    return true;
}

QString RAdivovJS::downloadCandidate()
{
    DelFileTemp();
    m_lastRefusal.clear();
    TUrlIndy http;
    http.TimeOut = AutoUpdateTimeOut;
    http.Accept = QStringLiteral("text/html, */*");
    QStringList lines;
    if (http.GetUrl(JSURL()) && signatureAccepted(http.ReturnUrl())) {
        lines = toLines(http.ReturnUrl());
        if (!validate(lines)) {
            lines.clear();
        } else if (!isUtf8(http.ReturnUrl())) {
            // A script saved in another encoding would reach the page with its texts changed.
            refuse(QStringLiteral("o arquivo não está em UTF-8"));
            lines.clear();
        }
    }
    if (lines.size() <= 1)
        return {};
    // Created exclusively under a fresh name: nobody else's file or link is ever written.
    auto scratch = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                    QStringLiteral("/GetRAdivovXXXXXX.tmp"));
    if (!scratch->open() || scratch->write(toUtf8(lines)) < 0 || !scratch->flush())
        return {};
    scratch->close();
    m_scratch = std::move(scratch);
    return m_scratch->fileName();
}

bool RAdivovJS::validate(const QStringList &lines)
{
    if (m_config.ErrorInt())
        return false;
    if (lines.size() < kMinLines)
        return false;
    if (!lines.first().contains(';'))
        return false;
    if (!readHeader(lines))
        return false;
    if (!hasMarkers(lines))
        return false;
    if (!IsVersionAtLeast(m_define.Version_RAdivovMin, kComponentVersion)) {
        versionRefused(EngineText(TXT_SCRIPT_VERSION_INCOMPATIBLE));
        return false;
    }
    if (!IsVersionAtLeast(m_define.Version_CEF4Min, kRuntimeVersion)) {
        versionRefused(EngineText(TXT_BROWSER_VERSION_INCOMPATIBLE)
                           .replace(QStringLiteral("%s"), m_define.Version_CEF4Min)
                           .replace(QStringLiteral("%s"), kRuntimeVersion));
        return false;
    }
    WriteConsoleLog(QStringLiteral("Versao RAdivov: ") + kComponentVersion, {});
    WriteConsoleLog(QStringLiteral("Versao  JS.ABR: ") + m_define.Version_JS, {});
    WriteConsoleLog(QStringLiteral("Versao     CEF: ") + kRuntimeVersion, {});
    WriteConsoleLog(QStringLiteral(" "), {});
    return true;
}

bool RAdivovJS::readHeader(const QStringList &lines)
{
    const auto define = parseHeader(lines);
    if (!define)
        return false;
    m_define = *define;
    return true;
}

void RAdivovJS::versionRefused(const QString &text)
{
    m_config.SetError();
    if (OnErrorInternal)
        UserPrompt::instance().message(UserPrompt::Kind::Error, applicationTitle(), text);
}

// With "Chave Script" set, the body counts only with a valid signature at JSURL + ".sig".
bool RAdivovJS::signatureAccepted(const QByteArray &body)
{
    const ScriptSignature key(m_config.scriptKey());
    if (!key.isSet())
        return true;
    if (!key.isValid()) {
        refuse(key.error());
        return false;
    }
    const QString address = JSURL().trimmed() + QStringLiteral(".sig");
    TUrlIndy http;
    http.TimeOut = AutoUpdateTimeOut;
    http.ShowException = false; // reported below, with what it means for the script
    http.Accept = QStringLiteral("*/*");
    if (!http.GetUrl(address)) {
        const QString why = http.lastError().isEmpty() ? QStringLiteral("vazia") : http.lastError();
        refuse(QStringLiteral("assinatura não obtida de %1 (%2)").arg(address, why));
        return false;
    }
    if (!key.verify(body, http.ReturnUrl())) {
        refuse(QStringLiteral("assinatura inválida para \"Chave Script\" (%1)").arg(address));
        return false;
    }
    return true;
}

// A refused download keeps the local script; whoever runs the gateway is told why.
void RAdivovJS::refuse(const QString &reason)
{
    m_lastRefusal = reason;
    const QString text = kRefusedPrefix + reason;
    std::function<void(const QString &)> log;
    {
        QMutexLocker lock(&g_refusalLogMutex);
        log = g_refusalLog;
    }
    if (log)
        log(text + QStringLiteral(" | ") + JSURL());
    if (OnErrorInternal)
        OnErrorInternal(this, text, JSURL());
    else
        UserPrompt::instance().message(UserPrompt::Kind::Warning, applicationTitle(), text);
}
