#include "browser/console/TNetworkSettings.h"
#include "support/QStringPrinter.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <gtest/gtest.h>

namespace {
TNetworkSettings fixedServer(const QString &server, int port = 1080)
{
    TNetworkSettings s;
    s.ProxyType = TNetworkSettings::ptFixedServers;
    s.ProxyServer = server;
    s.ProxyPort = port;
    return s;
}
} // namespace

TEST(NetworkSettings, SaveWritesTheSectionWithTheKeysAndAProtectedPassword)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao Server]\nServer Port=2023\n\n"
                               "[Config NetWork]\nProxyType=0\nOutra=1\n");
    TNetworkSettings s = fixedServer("proxy.local", 1080);
    s.ProxyScheme = TNetworkSettings::psSOCKS5;
    s.ProxyUsername = "ana";
    s.ProxyPassword = "s3nha;secreta";
    s.ProxyScriptURL = "http://wpad/wpad.dat";
    s.ProxyByPassList = "localhost;*.lan";
    s.CustomHeaderName = "X-Gateway";
    s.CustomHeaderValue = "abc def";
    s.MaxConnectionsPerProxy = 50;
    s.save();

    const QString text = QString::fromUtf8(folder.read("Config.ini"));
    EXPECT_TRUE(text.startsWith("[Configuracao Server]\nServer Port=2023\n\n[Config NetWork]\n"))
        << "other sections are kept: " << text.toStdString();
    EXPECT_FALSE(text.contains("s3nha")) << "never in clear";

    const IniFile ini = IniStore::read();
    const QString section = "Config NetWork";
    EXPECT_EQ(ini.keys(section),
              (QStringList{"ProxyType", "Outra", "ProxyServer", "ProxyPort", "ProxyUsername",
                           "ProxyPassword", "ProxyScriptURL", "ProxyByPassList", "CustomHeaderName",
                           "CustomHeaderValue", "MaxConnectionsPerProxy", "ProxyScheme"}));
    EXPECT_EQ(ini.value(section, "ProxyType", {}), "3");
    EXPECT_EQ(ini.value(section, "Outra", {}), "1");
    EXPECT_EQ(ini.value(section, "ProxyServer", {}), "proxy.local");
    EXPECT_EQ(ini.value(section, "ProxyPort", {}), "1080");
    EXPECT_EQ(ini.value(section, "ProxyUsername", {}), "ana");
    const QString stored = ini.value(section, "ProxyPassword", {});
    EXPECT_TRUE(SecretBox::isProtected(stored)) << stored.toStdString();
    EXPECT_EQ(SecretBox::unprotect(stored), "s3nha;secreta");
    EXPECT_EQ(ini.value(section, "ProxyScriptURL", {}), "http://wpad/wpad.dat");
    EXPECT_EQ(ini.value(section, "ProxyByPassList", {}), "localhost;*.lan");
    EXPECT_EQ(ini.value(section, "CustomHeaderName", {}), "X-Gateway");
    EXPECT_EQ(ini.value(section, "CustomHeaderValue", {}), "abc def");
    EXPECT_EQ(ini.value(section, "MaxConnectionsPerProxy", {}), "50");
    EXPECT_EQ(ini.value(section, "ProxyScheme", {}), "2");
}

TEST(NetworkSettings, EmptyPasswordStaysEmptyAndAFailedSaveLeavesTheFile)
{
    TestFolder folder;
    TNetworkSettings s;
    s.save();
    EXPECT_EQ(IniStore::read().value("Config NetWork", "ProxyPassword", {"x"}), "");
    EXPECT_EQ(IniStore::read().value("Config NetWork", "ProxyPort", {}), "80");

    const QByteArray before = folder.read("Config.ini");
    s.ProxyServer = "a\nb";
    EXPECT_ANY_THROW(s.save());
    EXPECT_EQ(folder.read("Config.ini"), before);
}

TEST(NetworkSettings, ChromiumFlags)
{
    struct Case
    {
        const char *what;
        TNetworkSettings settings;
        QStringList flags;
    };
    TNetworkSettings direct, autodetect, system, pac, http, socks4, socks5, ipv6, idn;
    autodetect.ProxyType = TNetworkSettings::ptAutodetect;
    system.ProxyType = TNetworkSettings::ptSystem;
    system.ProxyServer = "ignored";
    pac.ProxyType = TNetworkSettings::ptPacScript;
    pac.ProxyScriptURL = " http://wpad.lan/proxy.pac ";
    pac.ProxyByPassList = "ignored";
    http = fixedServer(" proxy.lan ", 3128);
    http.ProxyByPassList = " localhost;*.intra ";
    socks4 = fixedServer("10.0.0.1");
    socks4.ProxyScheme = TNetworkSettings::psSOCKS4;
    socks5 = fixedServer("socks.lan");
    socks5.ProxyScheme = TNetworkSettings::psSOCKS5;
    ipv6 = fixedServer("::1", 8080);
    idn = fixedServer(QString::fromUtf8("prôxy.example"), 8080);

    const Case cases[] = {
        {"direct", direct, {"--no-proxy-server"}},
        {"autodetect", autodetect, {"--proxy-auto-detect"}},
        {"system", system, {}},
        {"pac", pac, {"--proxy-pac-url=http://wpad.lan/proxy.pac"}},
        {"http",
         http,
         {"--proxy-server=http://proxy.lan:3128", "--proxy-bypass-list=localhost;*.intra"}},
        {"socks4", socks4, {"--proxy-server=socks4://10.0.0.1:1080"}},
        {"socks5", socks5, {"--proxy-server=socks5://socks.lan:1080"}},
        {"ipv6", ipv6, {"--proxy-server=http://[::1]:8080"}},
        {"idn", idn, {"--proxy-server=http://xn--prxy-wqa.example:8080"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.settings.chromiumArguments(), c.flags) << c.what;
}

TEST(NetworkSettings, UnusableValuesAreRefusedWithAReason)
{
    struct Case
    {
        const char *what;
        TNetworkSettings settings;
    };
    TNetworkSettings bigPort, lowMax, noPac, badPac, badHeader, ctrlValue, lineBreak;
    bigPort.ProxyPort = 65536;
    lowMax.MaxConnectionsPerProxy = 6;
    noPac.ProxyType = TNetworkSettings::ptPacScript;
    badPac.ProxyType = TNetworkSettings::ptPacScript;
    badPac.ProxyScriptURL = "wpad.dat";
    badHeader.CustomHeaderName = "X Bad:";
    ctrlValue.CustomHeaderName = "X-Ok";
    ctrlValue.CustomHeaderValue = QString("a") + QChar(1);
    lineBreak.ProxyUsername = "ana\r";
    const Case cases[] = {
        {"port over 65535", bigPort},
        {"connections below 7", lowMax},
        {"pac without address", noPac},
        {"pac address without scheme", badPac},
        {"header name not a token", badHeader},
        {"header value with control character", ctrlValue},
        {"line break", lineBreak},
        {"fixed without server", fixedServer("")},
        {"fixed with port 0", fixedServer("proxy", 0)},
        {"server adding a rule", fixedServer("a;direct://")},
        {"server with a scheme", fixedServer("http://proxy")},
        {"server with blanks", fixedServer("a b")},
        {"bad ipv6", fixedServer("1:2:3")},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.settings.problem().isEmpty()) << c.what;
        EXPECT_THROW(c.settings.chromiumArguments(), std::invalid_argument) << c.what;
    }
    // The server and port matter only when fixed servers are used.
    TNetworkSettings direct;
    direct.ProxyServer = "a b";
    direct.ProxyPort = 0;
    EXPECT_EQ(direct.problem(), "");
}

TEST(NetworkSettings, HeaderCredentialsIndexesAndTheSessionValue)
{
    TNetworkSettings s;
    EXPECT_TRUE(s.extraHttpHeaders().isEmpty());
    EXPECT_FALSE(s.proxyCredentials());
    s.CustomHeaderName = " X-Gateway ";
    s.CustomHeaderValue = "v 1";
    s.ProxyUsername = "ana";
    s.ProxyPassword = "pw";
    EXPECT_EQ(s.extraHttpHeaders(), (QJsonObject{{"X-Gateway", "v 1"}}));
    ASSERT_TRUE(s.proxyCredentials());
    EXPECT_EQ(s.proxyCredentials()->username, "ana");
    EXPECT_EQ(s.proxyCredentials()->password, "pw");

    EXPECT_EQ(TNetworkSettings::proxySchemeFromIndex(2), TNetworkSettings::psSOCKS5);
    EXPECT_EQ(TNetworkSettings::proxySchemeFromIndex(7), TNetworkSettings::psHTTP);
    EXPECT_EQ(TNetworkSettings::proxyTypeFromIndex(4), TNetworkSettings::ptPacScript);
    EXPECT_EQ(TNetworkSettings::proxyTypeFromIndex(-1), TNetworkSettings::ptDirect);

    // Until the dialog is confirmed the browser starts with its own defaults.
    TNetworkSettings::setCurrent(std::nullopt);
    EXPECT_EQ(TNetworkSettings::currentChromiumArguments(), QStringList{});
    TNetworkSettings::setCurrent(fixedServer("proxy", 3128));
    EXPECT_EQ(TNetworkSettings::currentChromiumArguments(),
              QStringList{"--proxy-server=http://proxy:3128"});
    TNetworkSettings::setCurrent(std::nullopt);
}
