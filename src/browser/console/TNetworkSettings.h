#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The browser's proxy and custom-header settings, as the network dialog edits them. The values
// of the running session are kept process-wide (current()); nothing reads them back from
// "Config.ini" at start, so every start uses the browser's own defaults until the dialog is
// confirmed again. Chromium takes the proxy as launch flags, the header through DevTools
// (Network.setExtraHTTPHeaders) and the proxy login when it asks for it (Fetch.authRequired).
struct TNetworkSettings
{
    // Indexes of the dialog's lists, kept as they are in "Config.ini".
    enum TProxyType {
        ptDirect = 0,
        ptAutodetect = 1,
        ptSystem = 2,
        ptFixedServers = 3,
        ptPacScript = 4
    };
    enum TProxyScheme { psHTTP = 0, psSOCKS4 = 1, psSOCKS5 = 2 };

    static constexpr int kMinConnectionsPerProxy = 7;
    static constexpr int kMaxConnectionsPerProxy = 99;

    TProxyType ProxyType = ptDirect;
    TProxyScheme ProxyScheme = psHTTP;
    QString ProxyServer;
    int ProxyPort = 80;
    QString ProxyUsername;
    QString ProxyPassword; // clear only in memory; stored protected
    QString ProxyScriptURL;
    QString ProxyByPassList; // ";"-separated
    QString CustomHeaderName;
    QString CustomHeaderValue;
    // Kept and shown; Chromium has no per-instance equivalent (its pool allows 32).
    int MaxConnectionsPerProxy = 32;

    // The list index as a type (an unknown index is Direct) and as a scheme ("otherwise HTTP").
    static TProxyType proxyTypeFromIndex(int index);
    static TProxyScheme proxySchemeFromIndex(int index);

    // Why the browser could not use these settings (empty when it can): port out of range,
    // missing or malformed server or script address, bad header, line breaks.
    QString problem() const;

    // Writes the section "Config NetWork"; the password goes in protected form. Throws
    // std::runtime_error (or SecretBox::Error) when it cannot, leaving the file as it was.
    void save() const;

    // Chromium's proxy flags: --no-proxy-server (Direct), --proxy-auto-detect (Autodetect),
    // none (System), --proxy-server and --proxy-bypass-list (Fixed servers), --proxy-pac-url
    // (PAC script). Throws std::invalid_argument when problem() is not empty.
    QStringList chromiumArguments() const;

    // The "headers" object of Network.setExtraHTTPHeaders: the custom header, or empty (which
    // clears a header set before) when no name is given.
    QJsonObject extraHttpHeaders() const;

    // The login to answer a proxy's authentication challenge with (only challenges whose source
    // is the proxy, never a web server's); nothing without a user name.
    struct Credentials
    {
        QString username, password;
    };
    std::optional<Credentials> proxyCredentials() const;

    bool operator==(const TNetworkSettings &) const = default;

    // The settings of this session: nothing until the dialog was confirmed, so the browser
    // starts with its defaults. Thread-safe.
    static std::optional<TNetworkSettings> current();
    static void setCurrent(std::optional<TNetworkSettings> settings);
    // The launch flags of the current settings (none while unset).
    static QStringList currentChromiumArguments();

    static inline const QString kSection = QStringLiteral("Config NetWork");
};
