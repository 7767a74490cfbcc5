#pragma once

#include <QString>

// Reads and writes the server section of "Config.ini" (the listening port and address).
class TControllerConfigServer
{
public:
    static inline const QString kSecao = QStringLiteral("Configuracao Server");
    static inline const QString kChavePorta = QStringLiteral("Server Port");
    static inline const QString kChaveEndereco = QStringLiteral("Endereco");

    // Reads "Server Port" into PortaServidor (2023 when missing or not a number) and
    // "Endereco" into EnderecoServidor (0.0.0.0 when missing or blank; checked at the start).
    static bool LerConfig();
    // Writes PortaServidor to "Server Port" ("Endereco" is edited in the file only). Throws
    // std::runtime_error when the file cannot be written.
    static bool SalvarConfig();
};
