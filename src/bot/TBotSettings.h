#pragma once

#include <QString>

class TBotManager;

// The bot's settings, section "Configuracao Bot" of "Config.ini": the administrator password
// (stored protected), how many conversations are served at once and the inactivity limit.
struct TBotSettings
{
    static inline const QString kSecao = QStringLiteral("Configuracao Bot");
    static inline const QString kChaveSenha = QStringLiteral("SenhaADM");
    static inline const QString kChaveSimultaneos = QStringLiteral("Simultaneos");
    static inline const QString kChaveTempo = QStringLiteral("TempoInatividade");
    static inline const QString kSenhaPadrao = QStringLiteral("Qvt314650");

    QString SenhaADM = kSenhaPadrao;
    int Simultaneos = 200;
    int TempoInatividade = 300000; // milliseconds

    // The file's values, defaults for missing keys. A password that cannot be decrypted reads
    // as empty (no administrator), never as the built-in one; a limit of zero or less reads as
    // the default (it would end every conversation at once).
    static TBotSettings Ler();
    // Writes all three, the password protected. Throws when it cannot be protected or written.
    void Gravar() const;
    // Gives the manager these values.
    void AplicarEm(TBotManager &gestor) const;
};
