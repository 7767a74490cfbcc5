#pragma once

#include <QString>

// Reads and writes the server section of "Config.ini" (the listening port).
class TControllerConfigServer
{
public:
    static inline const QString kSecao = QStringLiteral("Configuracao Server");
    static inline const QString kChavePorta = QStringLiteral("Server Port");

    // Reads "Server Port" into PortaServidor (2023 when missing or not a number).
    static bool LerConfig();
    // Writes PortaServidor to "Server Port". Throws std::runtime_error when the file cannot
    // be written.
    static bool SalvarConfig();
};
