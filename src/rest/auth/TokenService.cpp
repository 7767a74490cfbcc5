/*
 * Signs tokens for the one configured user and judges the tokens that come back. check() first
 * asks a small per-thread cache; on a miss it verifies signature and times, then reads the user id
 * from "secrets" and compares it with the settings. Only a token that passes every step enters the
 * cache. Key and user id are read through the shared credentials on each call.
 */
#include "rest/auth/TokenService.h"

#include "rest/auth/TokenCredentials.h"

#include <array>
#include <chrono>
#include <openssl/crypto.h>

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
    const std::int64_t issued = now();
    const auto &settings = m_credentials->settings();
    // The id is written as a string, and check() reads both that form and a plain integer.
    const nlohmann::json claims = {
        {"iat", issued},
        {"exp", issued + kValiditySeconds},
        {"secrets", {{"id", std::to_string(settings.idUsuario)}}},
    };
    return JsonWebToken::sign(claims, settings.chaveAssinatura);
}

namespace {

// Tokens accepted lately on this thread. A client sends the same token with every request, and
// checking it again (HMAC, base64, JSON) would be most of a request's work. A token stays
// accepted only for the key and user it was accepted for, and only within its own iat/exp
// window; it is matched in constant time, as a signature is.
class AcceptedTokens
{
public:
    // A changed key or user id makes the whole cache miss, and the times are tested again on each
    // call: a token with exp 2800 passes at 2799 and no longer at 2800.
    bool contains(std::string_view token, const TokenLoginSettings &settings, std::int64_t now)
    {
        if (settings.chaveAssinatura != m_key || settings.idUsuario != m_user)
            return false;
        bool found = false;
        // The loop runs on after a match, so its length does not tell which entry matched. Sizes
        // are compared first because CRYPTO_memcmp reads the same number of bytes from both sides.
        for (const Entry &e : m_entries)
            if (e.token.size() == token.size() && !e.token.empty() &&
                CRYPTO_memcmp(e.token.data(), token.data(), token.size()) == 0)
                found = now < e.expires && e.issued <= now + JsonWebToken::kIssuedSlackSeconds;
        return found;
    }

    void add(std::string_view token, const TokenLoginSettings &settings, std::int64_t issued,
             std::int64_t expires)
    {
        // Entries belong to one key and user, so a change of either drops them before the new
        // token is stored.
        if (settings.chaveAssinatura != m_key || settings.idUsuario != m_user) {
            m_entries = {};
            m_key = settings.chaveAssinatura;
            m_user = settings.idUsuario;
        }
        m_entries[m_next] = {std::string(token), issued, expires};
        // The array is a ring: after slot 7 comes slot 0, and the ninth token overwrites the
        // oldest.
        m_next = (m_next + 1) % m_entries.size();
    }

private:
    struct Entry
    {
        std::string token;
        std::int64_t issued = 0;
        std::int64_t expires = 0;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
    std::string m_key;
    std::uint32_t m_user = 0;
};

// One cache for each thread keeps check() free of locks; a token new to a thread is verified there
// once more.
thread_local AcceptedTokens accepted;

} // namespace

TokenService::Check TokenService::check(std::string_view token) const
{
    const auto &settings = m_credentials->settings();
    const std::int64_t time = now();
    if (accepted.contains(token, settings, time))
        return {Verdict::Accepted, {}};
    const auto verified = JsonWebToken::verify(token, settings.chaveAssinatura, time);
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
            // stoll stops at the first character that is no digit, so "12x" gives 12 with used at
            // 2 of 3 and is refused. Empty or overflowing text throws and leaves readable false.
            value = std::stoll(text, &used);
            readable = used == text.size() && !text.empty();
        } catch (const std::exception &) {
        }
    }
    if (!readable)
        return {Verdict::OtherUser, "the token's user id is not a number: " + id->dump()};
    if (value != static_cast<std::int64_t>(settings.idUsuario))
        return {Verdict::OtherUser, {}};
    accepted.add(token, settings, verified.claims.value("iat", std::int64_t{0}),
                 verified.claims.value("exp", std::int64_t{0}));
    return {Verdict::Accepted, {}};
}
