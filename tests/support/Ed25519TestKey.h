#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

struct evp_pkey_st;

// An Ed25519 key pair made fresh for one test with OpenSSL: signs like
// "openssl pkeyutl -sign -rawin" and gives its public key in the forms "Chave Script" takes.
class Ed25519TestKey
{
public:
    Ed25519TestKey();
    ~Ed25519TestKey();

    QByteArray sign(const QByteArray &data) const; // the 64 raw signature bytes
    QString rawBase64() const;                     // the 32 raw public key bytes as Base64
    QString pemBody() const; // the one Base64 line of the public key's PEM file
    QString pem() const;     // the whole PEM text of the public key

private:
    struct Free
    {
        void operator()(evp_pkey_st *key) const;
    };
    std::unique_ptr<evp_pkey_st, Free> m_key;
};
