#include "util/Helpers.h"

#include "util/TEngineTexts.h"
#include "util/UserPrompt.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace {
// Characters a MIME subtype may hold (RFC 6838 restricted-name); anything else in an extension
// is dropped so a crafted file name cannot change the script text the header ends up in.
bool isSubtypeChar(QChar c)
{
    static const QString kExtra = QStringLiteral("!#$&^_.+-");
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kExtra.contains(c);
}

QString extensionOf(const QString &fileName)
{
    // The extension is what follows the last dot of the last path component.
    const qsizetype slash = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0 || dot < slash)
        return {};
    QString ext = fileName.mid(dot + 1).left(50).toLower();
    ext.removeIf([](QChar c) { return !isSubtypeChar(c); });
    return ext;
}

bool matchesKind(const QString &ext, TSendFileType kind)
{
    return !ext.isEmpty() && SendFileTypeName(kind).mid(2).toLower().contains(ext);
}

// A digit string as a signed 64-bit number; anything that is not one (or overflows) is 0.
qint64 toInt64OrZero(const QString &digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    return ok ? value : 0;
}

qint64 versionNumber(QString version)
{
    version.replace(',', '.');
    QString digits;
    for (const QString &part : version.split('.'))
        digits += (part + QStringLiteral("00000000")).left(3);
    return toInt64OrZero(digits);
}

uint32_t tickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Deepest array/object nesting of a JSON text, counting brackets outside strings; stops early
// once the limit is passed. Serialising recurses per level, so this bounds the stack used.
bool nestsDeeperThan(const std::string &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}
} // namespace

QString SendFileTypeName(TSendFileType kind)
{
    static const char *const kNames[] = {"Tsf_Jpg", "Tsf_Jpeg", "Tsf_Tif", "Tsf_Ico",
                                         "Tsf_Bmp", "Tsf_Png",  "Tsf_Raw", "Tsf_Mp3"};
    return QString::fromLatin1(kNames[kind]);
}

QString DataUriPrefixForFile(const QString &fileName)
{
    const QString ext = extensionOf(fileName);
    static const std::pair<const char *, const char *> kFixed[] = {
        {"mp4", "data:application/mp4;base64,"}, {"mp3", "data:audio/mp3;base64,"},
        {"ogg", "data:audio/ogg;base64,"},       {"avi", "data:video/avi;base64,"},
        {"mpeg", "data:video/mpeg;base64,"},
    };
    for (const auto &[name, header] : kFixed) {
        if (ext == QLatin1String(name))
            return QString::fromLatin1(header);
    }
    for (const TSendFileType kind :
         {Tsf_Jpg, Tsf_Jpeg, Tsf_Tif, Tsf_Ico, Tsf_Bmp, Tsf_Png, Tsf_Raw}) {
        if (matchesKind(ext, kind))
            return "data:image/" + ext + ";base64,";
    }
    if (matchesKind(ext, Tsf_Mp3))
        return "data:audio/" + ext + ";base64,";
    return "data:application/" + ext + ";base64,";
}

QString EscapeScriptText(const QString &text)
{
    QString s = text;
    // Doubled first: a backslash left alone could escape the closing quote of the script string.
    s.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    s.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    s.remove('\r');
    s.replace(QLatin1String("\""), QLatin1String("\\\""));
    s.replace(QLatin1String("\n"), QLatin1String("<br>"));
    // A typed backslash-r stays: with backslashes doubled it is plain text, and dropping it
    // (as the page texts once did) sent C:\reports as C:eports.
    s.replace(QLatin1String("<br>"), QLatin1String(" \\n"));
    s.replace(QLatin1String("<br />"), QLatin1String(" \\n"));
    s.replace(QLatin1String("<br/>"), QLatin1String(" \\n"));
    return s;
}

QString ReplaceScriptTag(QString &script, QString tag, const QString &value)
{
    if (tag.isEmpty())
        return script;
    if (!tag.contains('<'))
        tag.prepend('<');
    if (!tag.contains('>'))
        tag.append('>');
    script.replace(tag, value, Qt::CaseInsensitive);
    return script;
}

bool IsVersionAtLeast(const QString &minimum, const QString &version)
{
    return versionNumber(version) >= versionNumber(minimum);
}

uint32_t WaitPumpingMessages(uint32_t ms)
{
    const uint32_t start = tickCount();
    QCoreApplication::processEvents();
    uint32_t elapsed = 0;
    unsigned pass = 0;
    do {
        QThread::msleep(1);
        if (++pass % 11 == 0)
            QCoreApplication::processEvents();
        elapsed = tickCount() - start; // unsigned: survives the 32-bit wrap
    } while (elapsed < ms);
    return elapsed;
}

QString FormatJsonText(const QString &text)
{
    const std::string utf8 = text.toStdString();
    if (nestsDeeperThan(utf8, kMaxJsonNesting))
        throw std::runtime_error("Invalid JSON object text: nested deeper than " +
                                 std::to_string(kMaxJsonNesting) + " levels");
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(utf8);
    } catch (const nlohmann::json::exception &e) {
        throw std::runtime_error(std::string("Invalid JSON object text: ") + e.what());
    }
    if (!json.is_object())
        throw std::runtime_error("Invalid JSON object text: not an object");
    return QString::fromStdString(
        json.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString KeepDigits(const QString &text)
{
    QString digits(text.size(), Qt::Uninitialized);
    qsizetype kept = 0;
    for (const QChar c : text) {
        if (c >= '0' && c <= '9')
            digits[kept++] = c;
    }
    digits.truncate(kept);
    return digits;
}

namespace {
// White space in Unicode's sense (NBSP, U+2028, ideographic space, ...) or a control character.
bool isTrimmed(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}
} // namespace

std::pair<qsizetype, qsizetype> TrimmedRange(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return {begin, end};
}

QString TrimBlanksAndControls(const QString &text)
{
    const auto [begin, end] = TrimmedRange(text);
    return text.mid(begin, end - begin);
}

bool IsBlankText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isTrimmed);
}

void ShowWarning(const QString &message)
{
    // A line feed is the line break of this platform's message boxes.
    UserPrompt::instance().message(UserPrompt::Kind::Warning, QString(),
                                   EngineText(TXT_DEVELOPER_NOTICE) + '\n' + message);
}
