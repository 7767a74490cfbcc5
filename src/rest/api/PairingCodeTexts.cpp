#include "rest/api/PairingCodeTexts.h"

#include "rest/api/StatusTexts.h"

namespace PairingCodeTexts {

std::optional<QString> digitsOf(const QString &numero)
{
    const QString text = numero.trimmed();
    if (text.size() < kMinDigits || text.size() > kMaxDigits)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text;
}

std::optional<std::string> notReady(TStatusType state)
{
    const std::string texto = TextoStatusWhatsapp(state);
    switch (state) {
    case Inject_Initialized:
    case Server_Connected:
        return texto + ", caso queira fazer uma nova leitura, primeiro faça Logout";
    case Server_ConnectedDown:
        return texto + ", caso queira fazer uma nova leitura primeiro faça Logout";
    case Inject_Initializing:
        return texto + ", aguarde o processo finalizar, use o metódo: 'wqrcode'  para obter o "
                       "retorno do Qrcode";
    case Inject_Destroying:
    case Server_Disconnecting:
        return texto + ", aguarde o processo finalizar, para poder fazer uma nova solicitação";
    case Server_ConnectingNoPhone:
        return std::string();
    case Inject_Destroy:
    case Server_Disconnected:
    case Server_TimeOut:
    case Server_Connecting:
    case Server_ConnectingReaderCode:
        break;
    }
    return std::nullopt;
}

std::string unavailable(TStatusType state)
{
    return TextoStatusWhatsapp(state) + ": não foi possível pedir o código, tente novamente";
}

} // namespace PairingCodeTexts
