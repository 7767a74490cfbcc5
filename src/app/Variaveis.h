#pragma once

#include <QString>

// The server's shared settings values. Set from "Config.ini" at start-up and by the two
// settings windows; read by the server start and by the REST events (from their own
// threads), hence every accessor locks.
class Variaveis
{
public:
    // The application folder with a trailing separator (kept by AppFolder).
    static QString PastaAplicacao();

    static int PortaServidor();
    static void setPortaServidor(int port);

    // The address the server listens on: an IPv4 or IPv6 literal ("0.0.0.0": every IPv4 one).
    static QString EnderecoServidor();
    static void setEnderecoServidor(const QString &address);

    static bool UsarSSL();
    static void setUsarSSL(bool on);

    static QString ArquivoCertificado();
    static void setArquivoCertificado(const QString &path);

    static QString ArquivoChavePrivada();
    static void setArquivoChavePrivada(const QString &path);

    // The private key's password in clear (decrypted when read from the file).
    static QString SenhaChavePrivada();
    static void setSenhaChavePrivada(const QString &password);

    static constexpr int kPortaPadrao = 2023;
    static inline const QString kEnderecoPadrao = QStringLiteral("0.0.0.0");
};
