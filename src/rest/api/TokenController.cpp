#include "rest/api/TokenController.h"

#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/LocalTrust.h"
#include "rest/auth/RequestOrigin.h"
#include "rest/auth/TokenCredentials.h"
#include "rest/auth/TokenService.h"
#include "rest/http/ApiError.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace {

const char *const kDefaultOnlyLocal =
    "A senha padrão do login por token vale apenas no próprio servidor (127.0.0.1 ou localhost) "
    "e não para páginas de outra origem; troque a senha em [Configuracao Token] Senha";

std::string asciiLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The user name and password of a Basic authorization text: what follows the first "basic"
// (in any case), trimmed and without CR LF pairs, decoded from Base64 when it is Base64, split at
// the first ':'. Bytes that are not UTF-8 are dropped.
TokenController::Login fromBasic(const std::string &authorization, size_t basicAt)
{
    QByteArray encoded = QByteArray::fromStdString(authorization.substr(basicAt + 5)).trimmed();
    encoded.replace("\r\n", "");
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    QString text = QString::fromUtf8(decoded ? *decoded : encoded);
    text.remove(QChar(0xFFFD));
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {QString(), text};
    return {text.left(colon), text.mid(colon + 1)};
}

// A parameter's text, also from a JSON object body whose member has that name.
struct Fields
{
    const RestRequest &request;
    nlohmann::json body;

    explicit Fields(const RestRequest &r) : request(r)
    {
        if (!r.body().empty() && r.params().empty() && r.body().find('{') != std::string::npos)
            body = nlohmann::json::parse(r.body(), nullptr, false);
    }

    std::optional<QString> get(const char *name) const
    {
        if (const RestParam *p = request.param(name); p && !p->isFile)
            return QString::fromStdString(p->value);
        if (body.is_object()) {
            const auto it = body.find(name);
            if (it != body.end() && it->is_string())
                return QString::fromStdString(it->get<std::string>());
        }
        return std::nullopt;
    }
};

} // namespace

TokenController::TokenController(std::shared_ptr<const TokenService> tokens,
                                 FailedLoginLimiter &limiter)
    : m_tokens(std::move(tokens)), m_limiter(limiter)
{
}

TokenController::Login TokenController::credentialsOf(const RestRequest &request)
{
    const std::string authorization = request.header("Authorization");
    const size_t basicAt = asciiLower(authorization).find("basic");
    if (basicAt != std::string::npos)
        return fromBasic(authorization, basicAt);
    Login login;
    const Fields fields(request);
    for (const auto &[user, password] : {std::pair{"usuario", "senha"}, {"username", "password"}}) {
        auto u = fields.get(user), p = fields.get(password);
        if (u && p)
            login = {*u, *p};
    }
    return login;
}

void TokenController::GetToken(const RestRequest &request, RestResponse &response) const
{
    if (request.method() == TRequestType::rtOption)
        return; // a CORS preflight: 200, no body
    const std::string &address = request.client().address;
    if (m_limiter.blocked(address))
        throw ApiError(429, "Muitas tentativas de login sem sucesso; tente novamente em um minuto");
    const Login login = credentialsOf(request);
    switch (m_tokens->credentials().check(login.usuario, login.senha)) {
    case TokenCredentials::Outcome::Missing:
        throw ApiError(400, "Usuário ou senha não informados.");
    case TokenCredentials::Outcome::Wrong:
        m_limiter.recordFailure(address);
        throw ApiError(401, "Usuário ou senha inválido(s).");
    case TokenCredentials::Outcome::Accepted:
        break;
    }
    // The default password is public: it logs in only from this machine, never for a page of
    // another origin that makes the local browser ask.
    if (m_tokens->credentials().settings().usesDefaultPassword() &&
        (!LocalTrust::granted(request) || RequestOrigin::foreign(request)))
        throw ApiError(403, kDefaultOnlyLocal);
    response.statusCode = 200;
    response.body = nlohmann::json{{"token", m_tokens->issue()}}.dump();
}
