/*
 * Decides whether a request may see the dashboard, returning either nothing or a finished refusal.
 * check settles loopback clients through LocalTrust alone; other clients must get past the remote
 * switch, the TLS test and the default-password test, in that order, before checkBasic looks at
 * their credentials. checkBasic asks the login object whether the address is blocked and reports
 * the outcome of each judged attempt back to it.
 */
#include "rest/auth/DashboardAccess.h"

#include "rest/auth/LocalTrust.h"
#include "rest/http/ErrorReply.h"
#include "util/IniStore.h"

#include <QByteArray>
#include <boost/beast/core/string.hpp>

namespace {

const char *const kLocalOnly =
    "Painel disponível apenas no próprio servidor (127.0.0.1); para abri-lo a outros "
    "endereços ative [Configuracao Server] Painel Remoto=1 (exige SSL)";
const char *const kNeedsTls = "Painel remoto exige HTTPS: ative o SSL do servidor";
const char *const kDefaultPassword =
    "Painel remoto bloqueado: a senha do login por token ainda é a senha padrão; troque a "
    "senha em [Configuracao Token] Senha";
const char *const kTooMany = "Muitas tentativas de login sem sucesso; tente novamente mais tarde";
const char *const kMissing = "Usuário ou senha não informados.";
const char *const kInvalid = "Usuário ou senha inválido(s).";

// WWW-Authenticate makes a browser ask for a user name and password, so this builds only the
// refusals that a new login can cure.
RestResponse challenge(const char *message)
{
    RestResponse refusal = ErrorReply(401, message);
    refusal.headers.emplace_back("WWW-Authenticate", DashboardAccess::kRealm);
    return refusal;
}

// User name and password of a Basic authorization; nullopt when there is none or it does not
// decode.
std::optional<std::pair<std::string, std::string>> basicCredentials(const RestRequest &request)
{
    const std::string header = request.header("Authorization");
    constexpr std::string_view scheme = "Basic ";
    // The scheme matches in any letter case. A header with nothing after "Basic " stops here too.
    if (header.size() <= scheme.size() ||
        !boost::beast::iequals(std::string_view(header).substr(0, scheme.size()), scheme))
        return std::nullopt;
    // Without the abort option Qt skips invalid characters and decodes the rest; with it one stray
    // character voids the header.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(header.substr(scheme.size())).trimmed(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::string text = decoded.decoded.toStdString();
    // Only the first colon separates, so a password may contain more: "user:a:b" gives "user" and
    // "a:b".
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return std::make_pair(text.substr(0, colon), text.substr(colon + 1));
}

} // namespace

DashboardAccess::DashboardAccess(std::shared_ptr<DashboardLogin> login) : m_login(std::move(login))
{
}

bool DashboardAccess::remoteEnabled()
{
    return IniStore::readBool(kSection, kRemoteKey, false);
}

std::optional<RestResponse> DashboardAccess::check(const RestRequest &request) const
{
    const ClientInfo &client = request.client();
    // A loopback client is trusted only while it names this server (no rebound name).
    if (client.loopback)
        return LocalTrust::granted(request) ? std::nullopt
                                            : std::optional(LocalTrust::foreignHostRefusal());
    if (!remoteEnabled())
        return ErrorReply(403, kLocalOnly);
    // Basic credentials travel as mere base64 text, so a plain connection is refused before a
    // challenge could invite the browser to send them.
    if (!client.secure)
        return ErrorReply(403, kNeedsTls);
    // Also keeps a null m_login away from checkBasic, which dereferences it without a test.
    if (!m_login || m_login->passwordIsDefault())
        return ErrorReply(403, kDefaultPassword);
    return checkBasic(request);
}

std::optional<RestResponse> DashboardAccess::checkBasic(const RestRequest &request) const
{
    const std::string &address = request.client().address;
    if (m_login->blocked(address))
        return ErrorReply(429, kTooMany);
    // A browser asks without credentials first: that is no failed login.
    if (request.header("Authorization").empty())
        return challenge(kMissing);
    const auto credentials = basicCredentials(request);
    // The order of the tests matters: credentials is dereferenced only once it is known to hold a
    // value. An undecodable header or an empty field counts as a failed login, just like a wrong
    // password.
    if (!credentials || credentials->first.empty() || credentials->second.empty() ||
        !m_login->credentialsValid(credentials->first, credentials->second)) {
        m_login->loginFailed(address);
        return challenge(kInvalid);
    }
    m_login->loginSucceeded(address);
    return std::nullopt;
}
