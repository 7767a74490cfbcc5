#pragma once

#include <QString>

// Reads and writes the SSL section of "Config.ini": certificate and key files, the key's
// password (stored protected) and the HTTPS switch.
class TControllerConfigSSL
{
public:
    static inline const QString kSecao = QStringLiteral("Configuracao SSL");
    static inline const QString kChaveCertificado = QStringLiteral("SSLCertFile");
    // The two trailing blanks belong to the key as files in use spell it.
    static inline const QString kChaveArquivoChave = QStringLiteral("SSLPrivateKeyFile  ");
    static inline const QString kChaveSenha = QStringLiteral("SSLPrivateKeyPassword");
    static inline const QString kChaveUsarSsl = QStringLiteral("SSLUsarSSL");

    // Reads the four keys into their values (empty texts and SSL off when missing). A stored
    // password that cannot be decrypted reads as empty.
    static bool LerConfig();
    // Writes all four keys in one update, the password in protected form. Throws
    // std::runtime_error when the password cannot be protected or the file not written;
    // the file is then left as it was.
    static bool SalvarConfig();
};
