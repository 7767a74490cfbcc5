#include "browser/console/ScriptSignature.h"

#include <QRegularExpression>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <optional>

namespace {
// The Base64 payload of a key or signature text: PEM armour lines and whitespace dropped.
QByteArray base64Payload(const QString &text)
{
    static const QRegularExpression armour(QStringLiteral("-----[A-Z ]+-----"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).remove(armour).remove(space).toLatin1();
}

std::optional<QByteArray> strictBase64(const QByteArray &payload)
{
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || payload.isEmpty())
        return std::nullopt;
    return *decoded;
}
} // namespace

void ScriptSignature::KeyFree::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

ScriptSignature::ScriptSignature(const QString &keyText) : m_set(!keyText.trimmed().isEmpty())
{
    if (!m_set)
        return;
    const auto bytes = strictBase64(base64Payload(keyText));
    if (!bytes) {
        m_error = QStringLiteral("\"Chave Script\" não é Base64");
        return;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes->constData());
    EVP_PKEY *key = nullptr;
    if (bytes->size() == kRawKeyBytes)
        key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, data, bytes->size());
    else
        key = d2i_PUBKEY(nullptr, &data, bytes->size()); // a PEM file's SubjectPublicKeyInfo
    m_key.reset(key);
    // Only Ed25519: another kind of key would verify with rules nobody meant here.
    if (!m_key || EVP_PKEY_get_base_id(m_key.get()) != EVP_PKEY_ED25519) {
        m_key.reset();
        m_error = QStringLiteral("\"Chave Script\" não é uma chave pública Ed25519");
    }
}

ScriptSignature::~ScriptSignature() = default;

bool ScriptSignature::verify(const QByteArray &data, const QByteArray &signature) const
{
    if (!m_key)
        return false;
    QByteArray raw = signature;
    if (raw.size() != kSignatureBytes)
        raw = strictBase64(base64Payload(QString::fromLatin1(signature))).value_or(QByteArray());
    if (raw.size() != kSignatureBytes)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 signs the message itself: no digest is named, and the one-shot call is required.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(raw.constData()),
                            raw.size(), reinterpret_cast<const unsigned char *>(data.constData()),
                            data.size()) == 1;
}
