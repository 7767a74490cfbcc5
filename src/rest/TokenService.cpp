#include "rest/TokenService.h"

#include "rest/TokenCredentials.h"

#include <chrono>

TokenService::TokenService(std::shared_ptr<const TokenCredentials> credentials, Clock clock)
    : m_credentials(std::move(credentials)), m_clock(std::move(clock))
{
}

std::int64_t TokenService::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string TokenService::issue() const
{
    // Read once, so that both claims rest on the same moment: iat 1000 gives exp 2800.
    const std::int64_t issued = now();
    const auto &settings = m_credentials->settings();
    const nlohmann::json claims = {
        {"iat", issued},
        {"exp", issued + kValiditySeconds},
        {"secrets", {{"id", std::to_string(settings.idUsuario)}}},
    };
    return JsonWebToken::sign(claims, settings.chaveAssinatura);
}

TokenService::Check TokenService::check(std::string_view token) const
{
    const auto &settings = m_credentials->settings();
    const auto verified = JsonWebToken::verify(token, settings.chaveAssinatura, now());
    if (!verified)
        return {Verdict::Unauthorized, JsonWebToken::describe(verified.failure)};
    // The user record: an object with members, the way the login wrote it.
    const auto secrets = verified.claims.find("secrets");
    if (secrets == verified.claims.end() || !secrets->is_object() || secrets->empty())
        return {Verdict::NoSecrets, {}};
    const auto id = secrets->find("id");
    if (id == secrets->end())
        return {Verdict::OtherUser, "the token's user record has no id"};
    std::int64_t value = 0;
    bool readable = false;
    if (id->is_number_integer()) {
        value = id->get<std::int64_t>();
        readable = true;
    } else if (id->is_string()) {
        const std::string &text = id->get_ref<const std::string &>();
        size_t used = 0;
        try {
            value = std::stoll(text, &used);
            readable = used == text.size() && !text.empty();
        } catch (const std::exception &) {
        }
    }
    if (!readable)
        return {Verdict::OtherUser, "the token's user id is not a number: " + id->dump()};
    if (value != static_cast<std::int64_t>(settings.idUsuario))
        return {Verdict::OtherUser, {}};
    return {Verdict::Accepted, {}};
}
