/*
 * Pins down what a receiver relies on: the HMAC-SHA256 signature and the JSON body of an event.
 * The signature tests go from the bare hash, checked against known vectors, to sign(), which
 * hashes timestamp, dot and body and puts "sha256=" in front. The event test parses the body back
 * instead of comparing text, so key order does not matter.
 */
#include "webhook/WebhookEvent.h"
#include "webhook/WebhookSignature.h"

#include <gtest/gtest.h>

TEST(WebhookSignature, MatchesPublishedHmacSha256Vectors)
{
    // RFC 4231 test cases 1 and 2.
    EXPECT_EQ(WebhookSignature::hmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(WebhookSignature::hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(WebhookSignature, CoversTimestampDotAndBody)
{
    const std::string sig = WebhookSignature::sign("s3cr3t", "1700000000", "{\"a\":1}");
    EXPECT_EQ(sig, "sha256=" + WebhookSignature::hmacSha256Hex("s3cr3t", "1700000000.{\"a\":1}"));
    // Any change of secret, time or body gives another signature (replays and forgeries fail).
    EXPECT_NE(sig, WebhookSignature::sign("s3cr3t", "1700000001", "{\"a\":1}"));
    EXPECT_NE(sig, WebhookSignature::sign("s3cr3t", "1700000000", "{\"a\":2}"));
    EXPECT_NE(sig, WebhookSignature::sign("other", "1700000000", "{\"a\":1}"));
    // One digit moves from the time to the body. The signed texts still differ, "1700000000.{...}"
    // against "170000000.0.{...}", because the dot fixes where the time ends.
    EXPECT_NE(sig, WebhookSignature::sign("s3cr3t", "170000000", "0.{\"a\":1}"));
}

TEST(WebhookEvent, BodyIsTheDocumentedObjectEvenForHostileData)
{
    // A quote, a backslash and a newline each need escaping in JSON; the round trip below proves
    // they survive it.
    const nlohmann::json dados = {{"texto", "aspas \" barra \\ quebra\n fim"}, {"n", 1}};
    const WebhookEvent e = WebhookEvent::make("mensagem", dados);
    const auto body = nlohmann::json::parse(e.body());
    EXPECT_EQ(body["id"], e.id);
    EXPECT_EQ(body["tipo"], "mensagem");
    EXPECT_EQ(body["hora"], e.hora);
    EXPECT_EQ(body["dados"], dados);
    EXPECT_EQ(body.size(), 4u);
    // 36 characters is the length of a UUID with hyphens and no braces.
    EXPECT_EQ(e.id.size(), 36u);
    EXPECT_NE(WebhookEvent::make("erro", {}).id, e.id);
    EXPECT_TRUE(e.hora.ends_with("Z")) << e.hora;

    // Bytes that are not UTF-8 (the page can send them) still give a parseable body.
    const WebhookEvent broken = WebhookEvent::make("erro", {{"x", std::string("a\xff\xfe b")}});
    // With exceptions turned off, parse() reports bad input as a discarded value. The default
    // dump() of nlohmann::json throws on invalid UTF-8, so event building cannot rely on that
    // default.
    EXPECT_FALSE(nlohmann::json::parse(broken.body(), nullptr, false).is_discarded());
}
