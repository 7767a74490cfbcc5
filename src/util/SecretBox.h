#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

// Protected form of the passwords kept in settings files. A value is sealed with
// AES-256-GCM under a random per-user key that lives outside the application folder
// ($XDG_CONFIG_HOME/revivari-zirizavu/secret.key, mode 0600), so a copy of "Config.ini"
// alone reveals nothing. Stored form: "enc:v1:" + base64(nonce | ciphertext | tag).
class SecretBox
{
public:
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static inline const QString kPrefix = QStringLiteral("enc:v1:");

    // The stored form of plain; an empty text stays empty. Creates the key on first need.
    // Throws SecretBox::Error when no usable key can be had: a secret is never stored in clear.
    static QString protect(const QString &plain);

    // The password a stored value stands for. A value without the prefix is taken as the
    // plain password (written before protection existed). A protected value that cannot be
    // opened (no key, another user's key, altered text) counts as empty; the failure is
    // reported once per value. Never throws.
    static QString unprotect(const QString &stored);

    static bool isProtected(const QString &stored);

    // Where the key is kept. Throws SecretBox::Error when there is no home folder.
    static QString keyFilePath();
    // Tests point the key elsewhere (empty restores the default); answers the previous
    // override.
    static QString setKeyFilePathForTesting(const QString &path);

    // Receives each failure report besides standard error (the application log installs
    // one). Called without any lock of this class held.
    using Reporter = std::function<void(const Error &)>;
    static void setFailureReporter(Reporter reporter);
};
