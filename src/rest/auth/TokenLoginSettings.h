#pragma once

#include <QString>
#include <cstdint>
#include <string>

// The token login's settings, section "Configuracao Token" of "Config.ini": the one accepted
// user name and password, the user id every token carries, and the key that signs tokens.
// The password and the key are stored protected; the id and the key are chosen at random the
// first time the program runs without them.
struct TokenLoginSettings
{
    static inline const QString kSecao = QStringLiteral("Configuracao Token");
    static inline const QString kChaveUsuario = QStringLiteral("Usuario");
    static inline const QString kChaveSenha = QStringLiteral("Senha");
    static inline const QString kChaveIdUsuario = QStringLiteral("IdUsuario");
    static inline const QString kChaveAssinatura = QStringLiteral("ChaveAssinatura");
    static inline const QString kUsuarioPadrao = QStringLiteral("mvffg");
    // Public knowledge: while it is in use the program says so at start.
    static inline const QString kSenhaPadrao = QStringLiteral("Mwp1406937");

    QString usuario = kUsuarioPadrao;
    QString senha = kSenhaPadrao;
    std::uint32_t idUsuario = 0; // 1 .. 2^31-1
    std::string chaveAssinatura; // the HMAC key, its text as it stands

    bool usesDefaultPassword() const { return senha == kSenhaPadrao; }

    // Reads the section; a missing (or unusable) id or key is generated and written back, the
    // key protected. When the key cannot be stored protected it lives for this run only (tokens
    // then end with the process) and the reason goes to standard error and the error log.
    static TokenLoginSettings load();
};
