#pragma once

#include <string>
#include <string_view>

// The signature a target checks: "sha256=" + lower-case hex HMAC-SHA256, under the target's
// secret, of the Unix timestamp, a ".", and the body.
class WebhookSignature
{
public:
    static std::string sign(std::string_view secret, std::string_view timestamp,
                            std::string_view body);
    static std::string hmacSha256Hex(std::string_view key, std::string_view message);
};
