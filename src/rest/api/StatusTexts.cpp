#include "rest/api/StatusTexts.h"

std::string TextoStatusWhatsapp(TStatusType status)
{
    static const char *const kTexts[TStatusTypeCount] = {
        "WhatsApp Autenticado",  "WhatsApp Inicializando",
        "WhatsApp Finalizando",  "WhatsApp Finalizado",
        "WhatsApp Desconectado", "WhatsApp Desconectando",
        "WhatsApp Conectado",    "WhatsApp Conectado*",
        "WhatsApp Conectando",   "WhatsApp Conectado no celular",
        "WhatsApp Lendo QrCode", "WhatsApp TimeOut",
    };
    const int index = static_cast<int>(status);
    return index >= 0 && index < TStatusTypeCount ? kTexts[index] : std::string();
}
