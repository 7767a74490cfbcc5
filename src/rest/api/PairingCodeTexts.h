#pragma once

#include "app/PairingCodeResult.h"
#include "browser/console/TStatusType.h"

#include <QString>
#include <optional>
#include <string>

// What the pairing-code login (our extension, POST /wpairingcode and the dashboard) checks and
// says, shared by the JSON event and the page.
namespace PairingCodeTexts {

inline constexpr int kMinDigits = 10; // country, area and number
inline constexpr int kMaxDigits = 15; // the longest international number
const std::string kNumeroAusente = "Número não informado: envie o parâmetro 'numero'";
const std::string kNumeroInvalido =
    "Número inválido: informe só os dígitos, com DDI e DDD (de 10 a 15 dígitos)";
const std::string kComoUsar = "Digite o código no celular: Aparelhos conectados > Conectar um "
                              "aparelho > Conectar com número de telefone";
const std::string kSemResposta =
    "O WhatsApp Web não respondeu com o código a tempo, tente novamente";
const std::string kOutroPedido =
    "Outro pedido de código está em andamento: aguarde e tente novamente";
const std::string kRecusado = "O WhatsApp Web não gerou o código: ";

// The number when it is one (digits only, within the bounds), else nothing.
std::optional<QString> digitsOf(const QString &numero);

// The login events' answer for a state in which no code can be had (as wautentication answers
// it there); nothing for the states in which a login starts or is on its way. An empty text: the
// state answers no body.
std::optional<std::string> notReady(TStatusType state);

// The text for a request that ended without a code and without a not-ready answer.
std::string unavailable(TStatusType state);

} // namespace PairingCodeTexts
