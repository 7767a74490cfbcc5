#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

struct evp_pkey_st;

// The Ed25519 public key of "Chave Script" and the check of a downloaded page script's
// detached signature with it. The key is written as Base64: either the 32 raw key bytes or
// the one Base64 line of the key's PEM file (its SubjectPublicKeyInfo); a whole PEM text is
// accepted as well. The signature is the 64 raw bytes "openssl pkeyutl -sign -rawin" writes,
// or those bytes as Base64 text.
class ScriptSignature
{
public:
    // An empty text is no key (isSet() false, nothing is required); a text that is no Ed25519
    // public key leaves isValid() false and error() saying why.
    explicit ScriptSignature(const QString &keyText);
    ~ScriptSignature();
    ScriptSignature(const ScriptSignature &) = delete;
    ScriptSignature &operator=(const ScriptSignature &) = delete;

    bool isSet() const { return m_set; }
    bool isValid() const { return m_key != nullptr; }
    QString error() const { return m_error; }

    // Whether signature is a valid signature of data under the key.
    bool verify(const QByteArray &data, const QByteArray &signature) const;

    static constexpr int kRawKeyBytes = 32;
    static constexpr int kSignatureBytes = 64;

private:
    struct KeyFree
    {
        void operator()(evp_pkey_st *key) const;
    };

    bool m_set = false;
    QString m_error;
    std::unique_ptr<evp_pkey_st, KeyFree> m_key;
};
