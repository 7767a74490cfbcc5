/*
 * Signs claims into compact tokens and verifies them, both through hmacSha256, which keeps a keyed
 * context per thread. verify splits the token at its dots, decodes the parts, judges the header
 * and compares the signature, and only then parses the claims and tests their times. A step that
 * fails returns at once with its reason in Verified, so claims is filled only for a token that
 * passed them all.
 */
#include "rest/auth/JsonWebToken.h"

#include <QByteArray>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace {

constexpr auto kUrl = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// HMAC-SHA256 from a context made once per thread for the key: the one-shot call looks the
// algorithm up in the provider store on every use, four times the cost of the hash itself.
class MacContext
{
public:
    ~MacContext() { EVP_MAC_CTX_free(m_ctx); }

    // digest must have room for EVP_MAX_MD_SIZE bytes. The final call ends the message, so each
    // computation goes through ready first to start a new one.
    bool compute(std::string_view key, std::string_view data, unsigned char *digest, size_t *length)
    {
        if (!ready(key))
            return false;
        return EVP_MAC_update(m_ctx, reinterpret_cast<const unsigned char *>(data.data()),
                              data.size()) == 1 &&
               EVP_MAC_final(m_ctx, digest, length, EVP_MAX_MD_SIZE) == 1;
    }

private:
    bool ready(std::string_view key)
    {
        // A null key makes EVP_MAC_init start a new message with the key and digest already set,
        // which saves the key setup.
        if (m_ctx && key == m_key) // our own key, never a client's: no timing to hide
            return EVP_MAC_init(m_ctx, nullptr, 0, nullptr) == 1;
        // Fetched once for the whole process and used by the contexts of all threads.
        static EVP_MAC *const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!mac)
            return false;
        EVP_MAC_CTX_free(m_ctx);
        m_ctx = EVP_MAC_CTX_new(mac);
        // The old key no longer describes the new context. If it stayed and the init below failed,
        // a later call with that key would take the shortcut on a context that was never keyed.
        m_key.clear();
        char digestName[] = "SHA256";
        // The length 0 lets OpenSSL measure the digest name itself.
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
            OSSL_PARAM_construct_end()};
        if (!m_ctx || EVP_MAC_init(m_ctx, reinterpret_cast<const unsigned char *>(key.data()),
                                   key.size(), params) != 1)
            return false;
        m_key.assign(key);
        return true;
    }

    EVP_MAC_CTX *m_ctx = nullptr;
    std::string m_key;
};

std::string hmacSha256(std::string_view key, std::string_view data)
{
    // One context per thread means that no lock is needed around the init, update and final
    // sequence.
    thread_local MacContext context;
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!context.compute(key, data, digest, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<const char *>(digest), length);
}

bool headerAcceptable(const nlohmann::json &header)
{
    if (!header.is_object())
        return false;
    for (const auto &[name, value] : header.items()) {
        if (name == "alg") {
            // A number, null or other JSON type is simply unequal to the string, so it is refused
            // without an exception.
            if (value != "HS256")
                return false;
        } else if (name == "typ") {
            if (!value.is_string() || value.get<std::string>() != "JWT")
                return false;
        } else {
            return false; // "crit", "kid", "jku", ...: nothing we would honour
        }
    }
    // An empty object passes the loop untouched, so a missing "alg" has to be caught here.
    return header.contains("alg");
}

std::optional<std::int64_t> secondsClaim(const nlohmann::json &claims, const char *name)
{
    const auto it = claims.find(name);
    // Both 1700000000.5 and the string "1700000000" are refused here; get would cut the first to a
    // whole number and throw on the second.
    if (it == claims.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

} // namespace

std::string JsonWebToken::base64UrlEncode(std::string_view bytes)
{
    // fromRawData does not copy, which is fine because toBase64 builds its own buffer before bytes
    // can go away.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .toBase64(kUrl)
        .toStdString();
}

// "QQ" decodes to "A" and is accepted. "QR" differs only in unused trailing bits, would encode
// back as "QQ", and is refused.
std::optional<std::string> JsonWebToken::base64UrlDecode(std::string_view text)
{
    const QByteArray in = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    auto decoded =
        QByteArray::fromBase64Encoding(in, kUrl | QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding must give the same text: no padding, no stray bits in the last character.
    if (!decoded || (*decoded).toBase64(kUrl) != in)
        return std::nullopt;
    return (*decoded).toStdString();
}

namespace {
// The header of every token we issue, encoded.
const std::string &issuedHeader()
{
    static const std::string header =
        JsonWebToken::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}
} // namespace

std::string JsonWebToken::sign(const nlohmann::json &claims, std::string_view key)
{
    // The signature covers the encoded text, dot included, and not the JSON itself, so verify can
    // check it without serialising anything again. dump throws if a claim holds invalid UTF-8.
    std::string input = issuedHeader() + "." + base64UrlEncode(claims.dump());
    const std::string signature = base64UrlEncode(hmacSha256(key, input));
    return input + "." + signature;
}

JsonWebToken::Verified JsonWebToken::verify(std::string_view token, std::string_view key,
                                            std::int64_t now)
{
    Verified result;
    // Malformed is preset, so the early returns below that set no reason of their own report it.
    result.failure = Failure::Malformed;
    const size_t first = token.find('.');
    // Exactly two dots are required: "a.b" leaves second at npos, and "a.b.c.d" is caught by the
    // search for a third.
    const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return result;
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    const auto signature = base64UrlDecode(token.substr(second + 1));
    if (!payload || !signature)
        return result;
    // Our own header, byte for byte, needs no reading; any other is read and judged.
    if (token.substr(0, first) != issuedHeader()) {
        const auto header = base64UrlDecode(token.substr(0, first));
        if (!header)
            return result;
        // The false turns exceptions off, so broken JSON comes back as a discarded value.
        const auto headerJson = nlohmann::json::parse(*header, nullptr, false);
        if (headerJson.is_discarded())
            return result;
        if (!headerAcceptable(headerJson)) {
            result.failure = Failure::Algorithm;
            return result;
        }
    }
    const std::string expected = hmacSha256(key, token.substr(0, second));
    // CRYPTO_memcmp reads expected.size() bytes from both buffers, so a shorter signature must be
    // ruled out first.
    if (signature->size() != expected.size() ||
        CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        result.failure = Failure::Signature;
        return result;
    }
    // Parsed only after the signature matched. A correctly signed payload that is no JSON object
    // still ends as Malformed.
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (claims.is_discarded() || !claims.is_object())
        return result;
    const auto issued = secondsClaim(claims, "iat");
    const auto expires = secondsClaim(claims, "exp");
    if (!issued || !expires)
        return result;
    // "exp" is the first second at which the token is refused: with 1000 it passes at 999 and
    // fails at 1000.
    if (now >= *expires) {
        result.failure = Failure::Expired;
        return result;
    }
    // A little slack for clocks that step; a token from the future is not one we issued.
    if (*issued > now + kIssuedSlackSeconds) {
        result.failure = Failure::NotYetValid;
        return result;
    }
    result.failure = Failure::None;
    result.claims = std::move(claims);
    return result;
}

const char *JsonWebToken::describe(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return "valid";
    case Failure::Malformed:
        return "malformed token";
    case Failure::Algorithm:
        return "algorithm not accepted";
    case Failure::Signature:
        return "bad signature";
    case Failure::Expired:
        return "expired";
    case Failure::NotYetValid:
        return "issued in the future";
    }
    // Reached only by a value outside the enum.
    return "?";
}
