/*
 * Maps engine states to their texts by enumerator name, so the enum's numeric order does not
 * matter here.
 */
#include "rest/TextoStatusWhatsapp.h"

QString TextoStatusWhatsapp(TStatusType status)
{
    // There is no default case, so a compiler with switch warnings on can point out an enumerator
    // left without a text.
    switch (status) {
    case Inject_Initialized:
        return QStringLiteral("WhatsApp Autenticado");
    case Inject_Initializing:
        return QStringLiteral("WhatsApp Inicializando");
    case Inject_Destroying:
        return QStringLiteral("WhatsApp Finalizando");
    case Inject_Destroy:
        return QStringLiteral("WhatsApp Finalizado");
    case Server_Disconnected:
        return QStringLiteral("WhatsApp Desconectado");
    case Server_Disconnecting:
        return QStringLiteral("WhatsApp Desconectando");
    case Server_Connected:
        return QStringLiteral("WhatsApp Conectado");
    case Server_ConnectedDown:
        return QStringLiteral("WhatsApp Conectado*");
    case Server_Connecting:
        return QStringLiteral("WhatsApp Conectando");
    case Server_ConnectingNoPhone:
        return QStringLiteral("WhatsApp Conectado no celular");
    case Server_ConnectingReaderCode:
        return QStringLiteral("WhatsApp Lendo QrCode");
    case Server_TimeOut:
        return QStringLiteral("WhatsApp TimeOut");
    }
    // Reached by a value that matches no case, such as an integer cast to TStatusType; the result
    // is a null QString, for which isEmpty() is true.
    return {};
}
