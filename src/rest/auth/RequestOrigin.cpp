#include "rest/auth/RequestOrigin.h"

#include "rest/http/ErrorReply.h"

#include <boost/beast/core/string.hpp>

namespace {

const char *const kForeign =
    "Requisição de outra origem recusada: abra o painel pelo próprio endereço do servidor";

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// scheme and authority joined, without the scheme's default port.
std::string normalised(const std::string &scheme, std::string authority)
{
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    if (authority.size() > defaultPort.size() &&
        authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) ==
            0 &&
        authority[authority.size() - defaultPort.size() - 1] != ':')
        authority.resize(authority.size() - defaultPort.size());
    return scheme + "://" + authority;
}

} // namespace

std::string RequestOrigin::originOf(std::string_view url)
{
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos)
        return {};
    const std::string scheme = lower(url.substr(0, sep));
    if (scheme != "http" && scheme != "https")
        return {};
    std::string_view rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // A user part ("user@host") is no part of an origin, and browsers never send one.
    if (rest.empty() || rest.find('@') != std::string_view::npos)
        return {};
    return normalised(scheme, lower(rest));
}

std::string RequestOrigin::ownOrigin(const RestRequest &request)
{
    const std::string host = request.header("Host");
    if (host.empty())
        return {};
    return normalised(request.client().secure ? "https" : "http", lower(host));
}

namespace {
// Whether origin names the request's own site. A plain request whose page came over https
// for the same host is the dashboard behind a proxy that ends TLS in front of us.
bool sameSite(const std::string &origin, const std::string &own)
{
    if (origin == own)
        return true;
    constexpr std::string_view kPlain = "http://", kSecure = "https://";
    return own.starts_with(kPlain) && origin.starts_with(kSecure) &&
           std::string_view(origin).substr(kSecure.size()) ==
               std::string_view(own).substr(kPlain.size());
}
} // namespace

bool RequestOrigin::foreign(const RestRequest &request)
{
    const std::string site = request.header("Sec-Fetch-Site");
    if (boost::beast::iequals(site, "cross-site") || boost::beast::iequals(site, "same-site"))
        return true;
    const bool origin = request.hasHeader("Origin"), referer = request.hasHeader("Referer");
    if (!origin && !referer)
        return false;
    const std::string own = ownOrigin(request);
    if (own.empty())
        return true;
    if (origin && !sameSite(originOf(request.header("Origin")), own))
        return true;
    return referer && !sameSite(originOf(request.header("Referer")), own);
}

RestResponse RequestOrigin::refusal()
{
    return ErrorReply(403, kForeign);
}
