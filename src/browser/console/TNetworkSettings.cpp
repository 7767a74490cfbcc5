#include "browser/console/TNetworkSettings.h"

#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QHostAddress>
#include <QUrl>
#include <mutex>
#include <stdexcept>

namespace {
std::mutex g_currentMutex;
std::optional<TNetworkSettings> g_current;

bool isSingleLine(const QString &text)
{
    return !text.contains('\n') && !text.contains('\r') && !text.contains(QChar(0));
}

// The server as Chromium's proxy rule wants it (IPv6 in brackets, names in ASCII), or empty
// when it is not a host name or address: anything else would add rules of its own.
QString proxyHost(const QString &server)
{
    QString host = server.trimmed();
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host.contains(':')) {
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return {};
        return '[' + address.toString() + ']';
    }
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    if (ace.isEmpty())
        return {};
    for (const QChar c : ace) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!allowed)
            return {};
    }
    return ace;
}

bool isHeaderToken(const QString &name)
{
    static const QString punctuation = QStringLiteral("!#$%&'*+-.^_`|~");
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !punctuation.contains(c))
            return false;
    }
    return true;
}

bool isHeaderValue(const QString &value)
{
    for (const QChar c : value)
        if ((c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7f)
            return false;
    return true;
}

bool isPacUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    static const QStringList schemes = {"http", "https", "file", "data"};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

QString schemeName(TNetworkSettings::TProxyScheme scheme)
{
    switch (scheme) {
    case TNetworkSettings::psSOCKS4:
        return QStringLiteral("socks4");
    case TNetworkSettings::psSOCKS5:
        return QStringLiteral("socks5");
    case TNetworkSettings::psHTTP:
        break;
    }
    return QStringLiteral("http");
}
} // namespace

TNetworkSettings::TProxyType TNetworkSettings::proxyTypeFromIndex(int index)
{
    return index >= ptDirect && index <= ptPacScript ? static_cast<TProxyType>(index) : ptDirect;
}

TNetworkSettings::TProxyScheme TNetworkSettings::proxySchemeFromIndex(int index)
{
    return index == psSOCKS4 ? psSOCKS4 : index == psSOCKS5 ? psSOCKS5 : psHTTP;
}

QString TNetworkSettings::problem() const
{
    for (const QString *text : {&ProxyServer, &ProxyUsername, &ProxyPassword, &ProxyScriptURL,
                                &ProxyByPassList, &CustomHeaderName, &CustomHeaderValue})
        if (!isSingleLine(*text))
            return QStringLiteral("network settings cannot hold line breaks");
    if (ProxyPort < 0 || ProxyPort > 65535)
        return QStringLiteral("proxy port %1 is outside 1 to 65535").arg(ProxyPort);
    if (MaxConnectionsPerProxy < kMinConnectionsPerProxy ||
        MaxConnectionsPerProxy > kMaxConnectionsPerProxy)
        return QStringLiteral("maximum connections per proxy must be between %1 and %2")
            .arg(kMinConnectionsPerProxy)
            .arg(kMaxConnectionsPerProxy);
    if (ProxyType == ptFixedServers) {
        if (proxyHost(ProxyServer).isEmpty())
            return QStringLiteral("proxy server \"%1\" is not a host name or address")
                .arg(ProxyServer);
        if (ProxyPort == 0)
            return QStringLiteral("proxy port %1 is outside 1 to 65535").arg(ProxyPort);
    }
    if (ProxyType == ptPacScript && !isPacUrl(ProxyScriptURL))
        return QStringLiteral("proxy script address \"%1\" is not a valid address")
            .arg(ProxyScriptURL);
    if (!CustomHeaderName.trimmed().isEmpty() && !isHeaderToken(CustomHeaderName.trimmed()))
        return QStringLiteral("header name \"%1\" is not a valid HTTP header name")
            .arg(CustomHeaderName);
    if (!isHeaderValue(CustomHeaderValue))
        return QStringLiteral("header value contains control characters");
    return {};
}

void TNetworkSettings::save() const
{
    // Sealed before the file is locked: a failure leaves the file untouched.
    const QString password = SecretBox::protect(ProxyPassword);
    IniStore::update([&](IniFile &ini) {
        ini.setValue(kSection, QStringLiteral("ProxyType"), QString::number(ProxyType));
        ini.setValue(kSection, QStringLiteral("ProxyServer"), ProxyServer);
        ini.setValue(kSection, QStringLiteral("ProxyPort"), QString::number(ProxyPort));
        ini.setValue(kSection, QStringLiteral("ProxyUsername"), ProxyUsername);
        ini.setValue(kSection, QStringLiteral("ProxyPassword"), password);
        ini.setValue(kSection, QStringLiteral("ProxyScriptURL"), ProxyScriptURL);
        ini.setValue(kSection, QStringLiteral("ProxyByPassList"), ProxyByPassList);
        ini.setValue(kSection, QStringLiteral("CustomHeaderName"), CustomHeaderName);
        ini.setValue(kSection, QStringLiteral("CustomHeaderValue"), CustomHeaderValue);
        ini.setValue(kSection, QStringLiteral("MaxConnectionsPerProxy"),
                     QString::number(MaxConnectionsPerProxy));
        ini.setValue(kSection, QStringLiteral("ProxyScheme"), QString::number(ProxyScheme));
    });
}

QStringList TNetworkSettings::chromiumArguments() const
{
    if (const QString why = problem(); !why.isEmpty())
        throw std::invalid_argument(why.toStdString());
    switch (ProxyType) {
    case ptDirect:
        return {QStringLiteral("--no-proxy-server")};
    case ptAutodetect:
        return {QStringLiteral("--proxy-auto-detect")};
    case ptSystem:
        return {};
    case ptFixedServers: {
        QStringList arguments = {QStringLiteral("--proxy-server=%1://%2:%3")
                                     .arg(schemeName(ProxyScheme), proxyHost(ProxyServer))
                                     .arg(ProxyPort)};
        const QString bypass = ProxyByPassList.trimmed();
        if (!bypass.isEmpty())
            arguments << QStringLiteral("--proxy-bypass-list=") + bypass;
        return arguments;
    }
    case ptPacScript:
        return {QStringLiteral("--proxy-pac-url=") + ProxyScriptURL.trimmed()};
    }
    return {};
}

QJsonObject TNetworkSettings::extraHttpHeaders() const
{
    const QString name = CustomHeaderName.trimmed();
    if (name.isEmpty())
        return {};
    return {{name, CustomHeaderValue}};
}

std::optional<TNetworkSettings::Credentials> TNetworkSettings::proxyCredentials() const
{
    if (ProxyUsername.isEmpty())
        return std::nullopt;
    return Credentials{ProxyUsername, ProxyPassword};
}

std::optional<TNetworkSettings> TNetworkSettings::current()
{
    std::lock_guard lock(g_currentMutex);
    return g_current;
}

void TNetworkSettings::setCurrent(std::optional<TNetworkSettings> settings)
{
    std::lock_guard lock(g_currentMutex);
    g_current = std::move(settings);
}

QStringList TNetworkSettings::currentChromiumArguments()
{
    const auto settings = current();
    return settings ? settings->chromiumArguments() : QStringList{};
}
