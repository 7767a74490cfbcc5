#pragma once

#include <string>
#include <string_view>

// Reply builders shared by every JSON reply of the REST API. They hold no state and cannot fail:
// any input text gives valid UTF-8 JSON (bytes that are not UTF-8 become U+FFFD).

// {"message": "<text>"}
std::string MensagemJson(std::string_view text);
// Title and description of a status code, empty for a code outside the table.
std::string TituloStatus(int code);
std::string DescricaoStatus(int code);
// The error envelope; a blank content becomes MensagemJson("Erro não catalogado").
std::string EnvelopeErro(int code, std::string_view content);
// The content envelope; content is a JSON value inserted unchanged.
std::string EnvelopeConteudo(int code, std::string_view content);

// The text as the inside of a JSON string: quotation mark, reverse solidus and control characters
// escaped, everything else as it is.
std::string JsonEscape(std::string_view text);
