/*
 * Decides whether a loopback client also names this server. The host is cut out of the Host header
 * and compared with "localhost", then with the loopback addresses and last with the configured
 * names, so the setting is read only when the fixed names do not match.
 */
#include "rest/auth/LocalTrust.h"

#include "rest/http/ErrorReply.h"
#include "util/IniStore.h"

#include <QStringList>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/string.hpp>

namespace {

const char *const kForeignHost =
    "Host não reconhecido: o acesso local vale apenas para 127.0.0.1, [::1], localhost ou os "
    "nomes em [Configuracao Server] Hosts Permitidos";

// The host part of a Host header ("[::1]:2023" gives "::1"); empty when it is malformed.
std::string_view hostPart(std::string_view header)
{
    std::string_view port;
    std::string_view host = header;
    if (!header.empty() && header.front() == '[') {
        const size_t close = header.find(']');
        if (close == std::string_view::npos)
            return {};
        // In "[::1]:2023" close is 4, so host gets the three characters from index 1 and rest is
        // ":2023".
        host = header.substr(1, close - 1);
        const std::string_view rest = header.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return {};
        port = rest.empty() ? rest : rest.substr(1);
    } else if (const size_t colon = header.find(':'); colon != std::string_view::npos) {
        host = header.substr(0, colon);
        port = header.substr(colon + 1);
    }
    // An empty port passes, so "localhost:" still gives "localhost". An unbracketed "::1" is split
    // at its first colon, leaving ":1" as the port, and is refused here.
    for (const char c : port)
        if (c < '0' || c > '9')
            return {};
    return host;
}

bool loopbackLiteral(std::string_view host)
{
    boost::system::error_code error;
    // With an error code, a name that is no address is reported instead of thrown.
    auto address = boost::asio::ip::make_address(std::string(host), error);
    if (error)
        return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address.is_loopback();
}

} // namespace

bool LocalTrust::granted(const RestRequest &request)
{
    return request.client().loopback && namesThisServer(request.header("Host"));
}

bool LocalTrust::namesThisServer(std::string_view hostHeader)
{
    const std::string_view host = hostPart(hostHeader);
    if (host.empty())
        return false;
    if (boost::beast::iequals(host, "localhost") || loopbackLiteral(host))
        return true;
    return listed(host);
}

bool LocalTrust::listed(std::string_view host)
{
    const QString wanted = QString::fromUtf8(host.data(), qsizetype(host.size()));
    const QStringList names = IniStore::readString(kSection, kHostsKey).split(QLatin1Char(','));
    for (const QString &name : names) {
        const QString trimmed = name.trimmed();
        // Blank entries are skipped, so a stray comma as in "a,,b" adds no name.
        if (!trimmed.isEmpty() && trimmed.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

RestResponse LocalTrust::foreignHostRefusal()
{
    return ErrorReply(403, kForeignHost);
}
