#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Compact JSON Web Tokens signed with HMAC-SHA256 (JWS "HS256"). Verification accepts only that
// algorithm, whatever the header claims, and only the canonical unpadded base64url form, so a
// token has exactly one valid spelling.
class JsonWebToken
{
public:
    enum class Failure { None, Malformed, Algorithm, Signature, Expired, NotYetValid };
    // How far "iat" may lie ahead of our clock (clocks that step); beyond, not one we issued.
    static constexpr std::int64_t kIssuedSlackSeconds = 60;

    struct Verified
    {
        Failure failure = Failure::None;
        nlohmann::json claims; // the payload when failure is None
        explicit operator bool() const { return failure == Failure::None; }
    };

    // header.payload.signature for the claims object under key.
    static std::string sign(const nlohmann::json &claims, std::string_view key);

    // Checks the form, the header (typ absent or "JWT", alg "HS256", nothing else that would
    // change the meaning), the signature in constant time, then "iat" and "exp" (both required,
    // whole seconds since the epoch) against now.
    static Verified verify(std::string_view token, std::string_view key, std::int64_t now);

    static const char *describe(Failure failure);

    static std::string base64UrlEncode(std::string_view bytes);
    // nullopt unless text is canonical unpadded base64url.
    static std::optional<std::string> base64UrlDecode(std::string_view text);
};
