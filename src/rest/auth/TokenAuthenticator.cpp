/*
 * Turns the token a request presents into a pass or a finished refusal. check extracts the token
 * with presentedToken, lets TokenService judge it and maps the verdict to a reply: a plain-text
 * 401 when the token is absent or not authorized, and an error envelope with 400 or 403 for the
 * other refusals.
 */
#include "rest/auth/TokenAuthenticator.h"

#include "app/TVexException.h"
#include "rest/auth/TokenService.h"
#include "rest/http/ErrosRest.h"

#include <boost/beast/core/string.hpp>
#include <stdexcept>

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

RestResponse envelope(int status)
{
    RestResponse response;
    response.statusCode = status;
    response.body = EnvelopeErro(status, MensagemJson(""));
    return response;
}

void logTokenError(const std::string &detail)
{
    LogException(TSenderInfo::plainObject(QStringLiteral("TokenAuthenticator"),
                                          QStringLiteral("RevivariZirizavu.TokenLogin"),
                                          QStringLiteral("secrets")),
                 std::runtime_error(detail));
}

} // namespace

TokenAuthenticator::TokenAuthenticator(std::shared_ptr<const TokenService> tokens)
    : m_tokens(std::move(tokens))
{
}

// Returns a view and not a copy, so the token may be used only while the request lives.
std::string_view TokenAuthenticator::presentedToken(const RestRequest &request)
{
    for (const auto &[name, value] : request.headers()) {
        if (!boost::beast::iequals(name, "Authorization"))
            continue;
        const std::string_view text = trimmed(value);
        // 7 is the length of "Bearer " with its space. A header with another scheme, or with no
        // token after the scheme, is passed over, and the search goes on to further headers and
        // then to the parameter.
        if (text.size() > 7 && boost::beast::iequals(text.substr(0, 7), "Bearer "))
            return trimmed(text.substr(7));
    }
    // A "token" part uploaded as a file does not count as a token.
    if (const RestParam *token = request.param("token"); token && !token->isFile)
        return token->value;
    return {};
}

RestResponse TokenAuthenticator::unauthorized()
{
    RestResponse response;
    response.statusCode = 401;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "HTTP/1.1 401 Unauthorized";
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    return response;
}

std::optional<RestResponse> TokenAuthenticator::check(const RestRequest &request)
{
    if (request.method() == TRequestType::rtOption)
        return std::nullopt;
    const std::string_view token = presentedToken(request);
    if (token.empty())
        return unauthorized();
    const auto result = m_tokens->check(token);
    switch (result.verdict) {
    case TokenService::Verdict::Accepted:
        return std::nullopt;
    case TokenService::Verdict::Unauthorized:
        return unauthorized();
    case TokenService::Verdict::NoSecrets:
        return envelope(400);
    case TokenService::Verdict::OtherUser:
        // The detail goes to the log only; the reply is built from the status alone.
        if (!result.detail.empty())
            logTokenError(result.detail);
        return envelope(403);
    }
    // Reached only if verdict holds a value outside the cases above; the request is then refused,
    // not let through.
    return unauthorized();
}
