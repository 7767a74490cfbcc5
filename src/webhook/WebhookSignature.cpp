/*
 * Builds the signature header value for a webhook: the timestamp, a dot and the body are joined,
 * run through OpenSSL's HMAC-SHA256 and written as hex behind a fixed prefix.
 */
#include "webhook/WebhookSignature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

std::string WebhookSignature::hmacSha256Hex(std::string_view key, std::string_view message)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(message.data()), message.size(), mac,
              &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Two digits per byte: SHA-256 gives 32 bytes, so 64 characters. A byte of 0x5a adds "5", then
    // "a".
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[mac[i] >> 4];
        hex += digits[mac[i] & 0x0f];
    }
    return hex;
}

std::string WebhookSignature::sign(std::string_view secret, std::string_view timestamp,
                                   std::string_view body)
{
    std::string message;
    message.reserve(timestamp.size() + 1 + body.size());
    message.append(timestamp).append(".").append(body);
    return "sha256=" + hmacSha256Hex(secret, message);
}
