#pragma once

#include "rest/auth/JsonWebToken.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TokenCredentials;

// Issues and checks the API tokens: HS256 JSON Web Tokens valid for 1800 seconds whose claim
// "secrets" is {"id":"<IdUsuario>"}. Read-only after construction: safe on any thread.
class TokenService
{
public:
    static constexpr std::int64_t kValiditySeconds = 1800;

    enum class Verdict {
        Accepted,
        Unauthorized, // no token, or one that is not ours or no longer valid: 401
        NoSecrets,    // a valid token without the user record: 400
        OtherUser,    // a valid token for another (or an unreadable) user id: 403
    };
    struct Check
    {
        Verdict verdict = Verdict::Unauthorized;
        std::string detail; // why, for the error log when the user record was unreadable
    };

    using Clock = std::function<std::int64_t()>; // seconds since the epoch

    explicit TokenService(std::shared_ptr<const TokenCredentials> credentials, Clock clock = {});

    std::string issue() const;
    Check check(std::string_view token) const;

    const TokenCredentials &credentials() const { return *m_credentials; }

private:
    std::int64_t now() const;

    std::shared_ptr<const TokenCredentials> m_credentials;
    Clock m_clock;
};
