// Tokens: what the token service signs, and every forged, stale or bent token it must refuse.
#include "rest/auth/JsonWebToken.h"
#include "rest/auth/TokenCredentials.h"
#include "rest/auth/TokenService.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// Tests three layers of the token login: JsonWebToken signs and verifies, TokenService adds the
// check of the user a token carries, and TokenCredentials compares name and password. Good tokens
// come from sign or issue. Most bad ones come from forge, which puts a correct HMAC on any header
// and payload, so that a refusal is due to the content and not to the signature. Time is the fixed
// kNow, passed to verify or returned by the service's clock, which lets expiry be tested to the
// second without waiting.
constexpr std::int64_t kNow = 1'800'000'000;
// 37 bytes, so longer than the 32 bytes of an HMAC-SHA256 result. The services in this file use it
// too, unless a test gives them another key.
const std::string kKey = "chave-de-teste-com-32-bytes-ou-mais!!";

std::string b64(const std::string &text)
{
    return JsonWebToken::base64UrlEncode(text);
}

// Returns the raw bytes, 32 for SHA-256 and 64 for SHA-512, not hex text. They may include zero
// bytes, so the string is built with its length.
std::string hmac(const EVP_MD *md, const std::string &key, const std::string &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &length);
    return std::string(reinterpret_cast<char *>(out), length);
}

// A token with any header and payload, signed by hand.
std::string forge(const std::string &header, const std::string &payload,
                  const EVP_MD *md = EVP_sha256(), const std::string &key = kKey)
{
    // The signature covers the two encoded parts with the dot between them, not the JSON text
    // itself.
    const std::string input = b64(header) + "." + b64(payload);
    return input + "." + b64(hmac(md, key, input));
}

// secrets is inserted as raw JSON, so a caller can pass an object, an array or a quoted string,
// including shapes the service must refuse.
std::string payload(std::int64_t iat, std::int64_t exp, const std::string &secrets)
{
    return R"({"iat":)" + std::to_string(iat) + R"(,"exp":)" + std::to_string(exp) +
           R"(,"secrets":)" + secrets + "}";
}

const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";
// Issued 10 seconds ago with 100 seconds left, so it is valid at kNow. A token with this payload
// can only fail on its header, signature or form.
const std::string kGood = payload(kNow - 10, kNow + 100, R"({"id":"4242"})");

// Same key as forge and the same user id as kGood, so a forged token gets past the signature and
// reaches the check of its user record.
std::shared_ptr<const TokenCredentials> credentials()
{
    TokenLoginSettings s;
    s.idUsuario = 4242;
    s.chaveAssinatura = kKey;
    return std::make_shared<TokenCredentials>(s);
}

} // namespace

TEST(JsonWebToken, SignedTokenVerifiesUntilItsExpiry)
{
    const std::string token =
        JsonWebToken::sign({{"iat", kNow}, {"exp", kNow + 1800}, {"x", "olá"}}, kKey);
    // exp is the first second at which the token is refused: at kNow + 1799 it still verifies, at
    // kNow + 1800 it has expired.
    const auto ok = JsonWebToken::verify(token, kKey, kNow + 1799);
    ASSERT_TRUE(ok) << JsonWebToken::describe(ok.failure);
    EXPECT_EQ(ok.claims.at("x"), "olá");
    EXPECT_EQ(JsonWebToken::verify(token, kKey, kNow + 1800).failure,
              JsonWebToken::Failure::Expired);
    // The header the token starts with is the standard one.
    EXPECT_EQ(*JsonWebToken::base64UrlDecode(token.substr(0, token.find('.'))),
              R"({"alg":"HS256","typ":"JWT"})");
}

struct Forged
{
    // Becomes the name of the test, so it may hold only letters, digits and underscores and must
    // be unique in the table.
    const char *name;
    std::string token;
    JsonWebToken::Failure failure;
};

class JsonWebTokenAttack : public ::testing::TestWithParam<Forged>
{
};

TEST_P(JsonWebTokenAttack, IsRefused)
{
    // All rows are verified with the same key and time. The exact reason is compared as well,
    // since a token refused for another reason would mean the intended check never ran.
    const auto result = JsonWebToken::verify(GetParam().token, kKey, kNow);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, GetParam().failure) << JsonWebToken::describe(result.failure);
}

using F = JsonWebToken::Failure;
// The header is judged before the signature: an unsigned "none" token fails as Algorithm, while
// the same empty signature under a good header fails as Signature. A correctly signed header with
// "crit" or "kid" is refused too, although its alg is HS256. ExpiresNow has exp equal to kNow, the
// first moment that counts as expired.
INSTANTIATE_TEST_SUITE_P(
    Tokens, JsonWebTokenAttack,
    ::testing::Values(
        Forged{"AlgNoneUnsigned", b64(R"({"alg":"none","typ":"JWT"})") + "." + b64(kGood) + ".",
               F::Algorithm},
        Forged{"HS256EmptySignature", b64(kHeader) + "." + b64(kGood) + ".", F::Signature},
        Forged{"AlgNoneWithSignature", forge(R"({"alg":"none"})", kGood), F::Algorithm},
        Forged{"AlgLowerCase", forge(R"({"alg":"hs256"})", kGood), F::Algorithm},
        Forged{"HS512SameKey", forge(R"({"alg":"HS512"})", kGood, EVP_sha512()), F::Algorithm},
        Forged{"HS512ClaimingHS256", forge(kHeader, kGood, EVP_sha512()), F::Signature},
        Forged{"OtherKey", forge(kHeader, kGood, EVP_sha256(), kKey + "x"), F::Signature},
        Forged{"EmptyKey", forge(kHeader, kGood, EVP_sha256(), ""), F::Signature},
        Forged{"CritHeader", forge(R"({"alg":"HS256","crit":["exp"]})", kGood), F::Algorithm},
        Forged{"KidHeader", forge(R"({"alg":"HS256","kid":"../../x"})", kGood), F::Algorithm},
        Forged{"HeaderNotObject", forge(R"(["HS256"])", kGood), F::Algorithm},
        Forged{"Expired", forge(kHeader, payload(kNow - 1900, kNow - 100, "{}")), F::Expired},
        Forged{"ExpiresNow", forge(kHeader, payload(kNow - 1800, kNow, "{}")), F::Expired},
        Forged{"IssuedInTheFuture", forge(kHeader, payload(kNow + 600, kNow + 2400, "{}")),
               F::NotYetValid},
        Forged{"NoExp", forge(kHeader, R"({"iat":1})"), F::Malformed},
        Forged{"NoIat", forge(kHeader, R"({"exp":9999999999})"), F::Malformed},
        Forged{"ExpAsText", forge(kHeader, R"({"iat":1,"exp":"9999999999"})"), F::Malformed},
        Forged{"ExpFraction", forge(kHeader, R"({"iat":1,"exp":9999999999.5})"), F::Malformed},
        Forged{"PayloadNotJson", forge(kHeader, "not json"), F::Malformed},
        Forged{"PayloadArray", forge(kHeader, "[1]"), F::Malformed},
        Forged{"TwoParts", b64(kHeader) + "." + b64(kGood), F::Malformed},
        Forged{"FourParts", forge(kHeader, kGood) + ".x", F::Malformed},
        Forged{"Empty", "", F::Malformed},
        Forged{"Dots", "..", F::Malformed},
        Forged{"PaddedSignature", forge(kHeader, kGood) + "=", F::Malformed},
        Forged{"StandardAlphabet", [] {
                   // Swaps the URL alphabet for the standard one. If this token happens to contain
                   // neither "-" nor "_", a "+" is appended, so the row never tests an unchanged
                   // token.
                   std::string t = forge(kHeader, kGood);
                   for (char &c : t)
                       c = c == '-' ? '+' : c == '_' ? '/' : c;
                   return t.find_first_of("+/") == std::string::npos ? t + "+" : t;
               }(),
               F::Malformed},
        Forged{"NulInside", std::string("a\0b.c.d", 7), F::Malformed}),
    [](const auto &info) { return info.param.name; });

TEST(JsonWebToken, EveryAlteredCharacterBreaksTheToken)
{
    const std::string token = JsonWebToken::sign({{"iat", kNow}, {"exp", kNow + 60}}, kKey);
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '.')
            continue;
        std::string bent = token;
        // Picks a character that is sure to differ. The 32 signature bytes take 43 characters, and
        // the last one carries only 4 bits of data. If it is A, changing it to B touches just the
        // two spare bits, so verify must not ignore those.
        bent[i] = bent[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(JsonWebToken::verify(bent, kKey, kNow)) << "position " << i;
    }
}

TEST(TokenService, ChecksTheUserRecordTheTokenCarries)
{
    const TokenService service(credentials(), [] { return kNow; });
    using V = TokenService::Verdict;
    const std::string issued = service.issue();
    EXPECT_EQ(service.check(issued).verdict, V::Accepted);
    const auto claims = JsonWebToken::verify(issued, kKey, kNow).claims;
    // An issued token lives for 1800 seconds, which is half an hour.
    EXPECT_EQ(claims.at("exp").get<std::int64_t>() - claims.at("iat").get<std::int64_t>(), 1800);
    EXPECT_EQ(claims.at("secrets").dump(), R"({"id":"4242"})");

    const struct
    {
        const char *secrets;
        V verdict;
        bool logged; // a record that cannot be read is worth the error log
    } rows[] = {
        {R"({"id":"4242"})", V::Accepted, false},
        {R"({"id":4242})", V::Accepted, false},
        {R"({"id":"4243"})", V::OtherUser, false},
        {R"({"id":"-4242"})", V::OtherUser, false},
        {R"({"id":"4242x"})", V::OtherUser, true},
        {R"({"id":"abc"})", V::OtherUser, true},
        {R"({"id":""})", V::OtherUser, true},
        {R"({"id":null})", V::OtherUser, true},
        {R"({"id":"99999999999999999999999"})", V::OtherUser, true},
        {R"({"nome":"x"})", V::OtherUser, true},
        {"{}", V::NoSecrets, false},
        {"[]", V::NoSecrets, false},
        {R"("id")", V::NoSecrets, false},
    };
    for (const auto &row : rows) {
        // Signed with the service's own key and within its time, so only the user record decides
        // the verdict.
        const std::string token = forge(kHeader, payload(kNow, kNow + 60, row.secrets));
        const auto check = service.check(token);
        EXPECT_EQ(check.verdict, row.verdict) << row.secrets;
        EXPECT_EQ(!check.detail.empty(), row.logged) << row.secrets;
    }
    // A payload with no secrets member gets the same verdict as one whose secrets are empty.
    const std::string noSecrets = forge(kHeader, R"({"iat":1800000000,"exp":1800000060})");
    EXPECT_EQ(service.check(noSecrets).verdict, V::NoSecrets);
    EXPECT_EQ(service.check("").verdict, V::Unauthorized);
}

// A token once accepted is remembered (clients send the same one with every request), but only
// as long as a full check would accept it too.
TEST(TokenService, AnAcceptedTokenIsCheckedAgainWhenAnythingChanged)
{
    using V = TokenService::Verdict;
    // Captured by reference below, so assigning to it moves the time for services that already
    // exist.
    std::int64_t clock = kNow;
    const TokenService service(credentials(), [&] { return clock; });
    const std::string token = service.issue();
    ASSERT_EQ(service.check(token).verdict, V::Accepted);
    ASSERT_EQ(service.check(token).verdict, V::Accepted);

    std::string bent = token;
    // Differs from the remembered token in its last character only, so a match has to compare the
    // whole text.
    bent.back() = bent.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(service.check(bent).verdict, V::Unauthorized);

    // The exact second of expiry. The token was accepted just before, and being remembered must
    // not keep it alive.
    clock = kNow + 1800;
    EXPECT_EQ(service.check(token).verdict, V::Unauthorized);
    clock = kNow - 120; // the clock stepped back: issued in the future
    EXPECT_EQ(service.check(token).verdict, V::Unauthorized);
    clock = kNow;
    // The refusals in between left no mark: with the clock back at kNow the same token is accepted
    // again.
    EXPECT_EQ(service.check(token).verdict, V::Accepted);

    TokenLoginSettings other;
    other.idUsuario = 4242;
    // Only the key differs, so the signature no longer matches. Below, the key is right again and
    // only the user differs, which gives OtherUser instead of Unauthorized.
    other.chaveAssinatura = kKey + "-nova";
    const TokenService rekeyed(std::make_shared<TokenCredentials>(other), [&] { return clock; });
    EXPECT_EQ(rekeyed.check(token).verdict, V::Unauthorized);
    other.chaveAssinatura = kKey;
    other.idUsuario = 4243;
    const TokenService otherUser(std::make_shared<TokenCredentials>(other), [&] { return clock; });
    EXPECT_EQ(otherUser.check(token).verdict, V::OtherUser);
    EXPECT_EQ(service.check(token).verdict, V::Accepted);
}

TEST(TokenCredentials, UserInAnyCasePasswordExactly)
{
    TokenLoginSettings s;
    s.usuario = "Mvffg";
    // The accented capital at the end makes sure that the password comparison does not fold case
    // outside ASCII either.
    s.senha = "Segredo-Ç";
    const TokenCredentials c(s);
    using O = TokenCredentials::Outcome;
    EXPECT_EQ(c.check("mvffg", "Segredo-Ç"), O::Accepted);
    EXPECT_EQ(c.check("MVFFG", "Segredo-Ç"), O::Accepted);
    EXPECT_EQ(c.check("mvffg", "segredo-ç"), O::Wrong);
    // A trailing space counts as part of the password and is not trimmed.
    EXPECT_EQ(c.check("mvffg", "Segredo-Ç "), O::Wrong);
    EXPECT_EQ(c.check("outro", "Segredo-Ç"), O::Wrong);
    // An empty name or password is reported as Missing, apart from Wrong, even if the other value
    // is right.
    EXPECT_EQ(c.check("", "Segredo-Ç"), O::Missing);
    EXPECT_EQ(c.check("mvffg", ""), O::Missing);
    EXPECT_TRUE(c.matches("mVfFg", "Segredo-Ç"));
    // A stored password that could not be read lets nobody in.
    s.senha.clear();
    EXPECT_EQ(TokenCredentials(s).check("mvffg", "x"), O::Wrong);
}
