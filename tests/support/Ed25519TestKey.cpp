#include "support/Ed25519TestKey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdexcept>

void Ed25519TestKey::Free::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

Ed25519TestKey::Ed25519TestKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!m_key)
        throw std::runtime_error("Ed25519 key generation failed");
}

Ed25519TestKey::~Ed25519TestKey() = default;

QByteArray Ed25519TestKey::sign(const QByteArray &data) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.constData()), data.size()) != 1)
        throw std::runtime_error("Ed25519 signing failed");
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

QString Ed25519TestKey::rawBase64() const
{
    QByteArray raw(32, '\0');
    size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()),
                                    &length) != 1)
        throw std::runtime_error("no raw public key");
    return QString::fromLatin1(raw.left(static_cast<qsizetype>(length)).toBase64());
}

QString Ed25519TestKey::pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_key.get()) != 1)
        throw std::runtime_error("no PEM public key");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QString::fromLatin1(data, size);
}

QString Ed25519TestKey::pemBody() const
{
    return pem().split('\n').value(1).trimmed();
}
