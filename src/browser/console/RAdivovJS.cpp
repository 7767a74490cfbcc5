#include "browser/console/RAdivovJS.h"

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
#include <QSaveFile>
#include <QTemporaryFile>

const QString RAdivovJS::kComponentVersion = QStringLiteral("4.0.4.0");
const QString RAdivovJS::kRuntimeVersion = QStringLiteral("78.3.0");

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
} // namespace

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
    if (AutoUpdate && (m_config.PathJsOverdue() || !QFile::exists(m_config.PathJs()))) {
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
    if (JSURL().trimmed().isEmpty())
        return {}; // no download address: the local file only
    TUrlIndy http;
    http.TimeOut = AutoUpdateTimeOut;
    http.Accept = QStringLiteral("text/html, */*");
    QStringList lines;
    if (http.GetUrl(JSURL())) {
        lines = toLines(http.ReturnUrl());
        if (!validate(lines))
            lines.clear();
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
    const QString text = lines.join('\n');
    for (const char *marker : {"!window.Store", "window.WAPI", "window.Store.Chat."})
        if (!text.contains(QLatin1String(marker), Qt::CaseInsensitive))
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
    const QString header = lines[0].mid(2, kHeaderLineLimit) + QStringLiteral("\r\n") +
                           lines[1].mid(2, kHeaderLineLimit);
    TCSVImport csv;
    csv.ImportarCSV_viaTexto(header);
    const TTextTable &table = csv.Registros();
    if (table.recordCount() < 1)
        return false;
    RAdivovJSDefine define;
    const std::pair<const char *, QString *> columns[] = {
        {"Version_JS", &define.Version_JS},
        {"Version_RAdivovMin", &define.Version_RAdivovMin},
        {"Version_CEF4Min", &define.Version_CEF4Min},
    };
    for (const auto &[name, target] : columns) {
        const int column = table.columnIndex(QLatin1String(name));
        if (column < 0)
            return false;
        *target = table.value(0, column);
    }
    m_define = define;
    return true;
}

void RAdivovJS::versionRefused(const QString &text)
{
    m_config.SetError();
    if (OnErrorInternal)
        UserPrompt::instance().message(UserPrompt::Kind::Error, applicationTitle(), text);
}
