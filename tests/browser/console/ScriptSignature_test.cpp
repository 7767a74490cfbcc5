#include "browser/console/ScriptSignature.h"
#include "support/Ed25519TestKey.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {
// The Base64 SubjectPublicKeyInfo of a fresh P-256 key: a public key, but not Ed25519.
QString otherKindOfKey()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    unsigned char *der = nullptr;
    const int length = key ? i2d_PUBKEY(key.get(), &der) : -1;
    const QByteArray bytes(reinterpret_cast<const char *>(der), qMax(length, 0));
    OPENSSL_free(der);
    return QString::fromLatin1(bytes.toBase64());
}

TEST(ScriptSignatureTest, KeyTexts)
{
    const Ed25519TestKey key;
    struct Case
    {
        const char *name;
        QString text;
        bool set, valid;
    };
    const Case cases[] = {
        {"empty", "", false, false},
        {"blank", "  \t", false, false},
        {"raw Base64", key.rawBase64(), true, true},
        {"PEM line", key.pemBody(), true, true},
        {"whole PEM", key.pem(), true, true},
        {"PEM line with spaces around", "  " + key.pemBody() + " ", true, true},
        {"not Base64", "***", true, false},
        {"33 bytes", QByteArray(33, 'x').toBase64(), true, false},
        {"P-256 key", otherKindOfKey(), true, false},
    };
    const QByteArray data = "conteúdo";
    const QByteArray signature = key.sign(data);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptSignature check(c.text);
        EXPECT_EQ(check.isSet(), c.set);
        EXPECT_EQ(check.isValid(), c.valid);
        EXPECT_EQ(check.error().isEmpty(), c.valid || !c.set) << check.error().toStdString();
        EXPECT_EQ(check.verify(data, signature), c.valid);
    }
}

TEST(ScriptSignatureTest, SignaturesOfTheKey)
{
    const Ed25519TestKey key, other;
    const ScriptSignature check(key.rawBase64());
    const QByteArray data = QByteArray("//Version_JS;...\n").repeated(100);
    const QByteArray signature = key.sign(data);
    QByteArray flipped = signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    struct Case
    {
        const char *name;
        QByteArray data, signature;
        bool valid;
    };
    const Case cases[] = {
        {"raw", data, signature, true},
        {"Base64 with a line end", data, signature.toBase64() + "\r\n", true},
        {"one bit flipped", data, flipped, false},
        {"data changed", data + " ", signature, false},
        {"another key", data, other.sign(data), false},
        {"empty", data, {}, false},
        {"65 bytes", data, signature + "x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check.verify(c.data, c.signature), c.valid);
    }
}
} // namespace
