/*
 * Builds the JSON text of replies by joining strings. The envelope functions look up title and
 * description in a constant table, pass them through JsonEscape and insert the caller's content as
 * it stands. JsonEscape is where arbitrary text becomes valid JSON: it checks the UTF-8 sequence
 * by sequence and escapes what JSON does not allow raw. Callers therefore wrap plain text with
 * MensagemJson before handing it to an envelope.
 */
#include "rest/http/ErrosRest.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

// One row of the status table; the texts are UTF-8 literals that live as long as the program, so
// pointers to them may be passed around freely.
struct StatusTexts
{
    int code;
    const char *title;
    const char *description;
};

// 203/204 and 505 are as the API has always answered them (not the RFC meanings).
constexpr std::array<StatusTexts, 18> kStatusTable{{
    {200, "Sucesso", "A requisição foi processada com sucesso"},
    {201, "Criado", "A requisição foi processada com sucesso e resultou em um novo recurso criado"},
    {203, "Sem conteúdo",
     "A requisição foi processada com sucesso mas não tem conteúdo adicional na resposta"},
    {204, "Não Localizado",
     "A requisição foi processada com sucesso mas não há dados para retorno referente a "
     "requisição solicitada"},
    {400, "Requisição malformada",
     "A sintaxe da requisição não está de acordo com o formato esperado."},
    {401, "Não autenticado",
     "Os dados de autenticação estão incorretos, Verifique no cabeçalho (header) da requisição "
     "os dados informados"},
    {403, "Não autorizado", "Você está tentando acessar um recurso para o qual não tem permissão"},
    {404, "Não encontrado", "Você está tentando acessar um recurso que não existe no servidor"},
    {405, "Tipo de Requisição inválida",
     "O tipo de requisição usado para consumir o recuso esta incorreto."},
    {406, "Formato não aceito",
     "O servidor não suporta o formato de dados especificado no cabeçalho (Accept)"},
    {413, "Requisição muito grande",
     "O corpo da requisição ultrapassa o tamanho máximo aceito pelo servidor"},
    {415, "Formato de mídia não aceito",
     "O servidor não consegue processar os dados enviados por conta de seu formato. "
     "Certifique-se do uso do charset UTF-8 (tanto no header \"Content-Type\", quanto no próprio "
     "body da requisição)"},
    {422, "Erro semântico",
     "Apesar do formato da requisição estar correto, os dados ferem alguma regra de negócio (por "
     "exemplo: quntidade de caracteres acima do permitido)"},
    {429, "Limite de requisições ultrapassado",
     "Você fez mais requisições do que o permitido em um determinado recurso"},
    {431, "Cabeçalhos muito grandes",
     "Os cabeçalhos da requisição ultrapassam o tamanho máximo aceito pelo servidor"},
    {500, "Erro interno", "Ocorreu um erro no servidor ao tentar processar a requisição"},
    {503, "Serviço indisponível", "A API está temporariamente fora do ar"},
    {505, "Timeout", "A requisição levou muito tempo e não pôde ser processada"},
}};

// Returns null for a code outside the table, which the two callers turn into an empty text. The
// table's size must match its rows, or a zeroed row with null texts would answer for code 0.
const StatusTexts *findStatus(int code)
{
    for (const auto &entry : kStatusTable)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length;
    uint32_t low, high; // accepted range of the code point
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
    // character. Bytes 0x80 to 0xBF are continuations and cannot lead, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, low = 0x80, high = 0x7FF;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, low = 0x800, high = 0xFFFF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, low = 0x10000, high = 0x10FFFF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size())
        return 0;
    // The shift keeps just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 that is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    uint32_t codePoint = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // The range test refuses overlong forms and values past Unicode's end: E0 80 80 decodes to 0,
    // below 0x800, and F4 90 80 80 to 0x110000. ED A0 80 gives 0xD800, a surrogate, which UTF-8
    // may not carry.
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint >= low && codePoint <= high && !surrogate ? length : 0;
}

// Empty text counts as blank. The cast keeps bytes above 0x7F, negative where char is signed, from
// passing as control characters.
bool isBlank(std::string_view text)
{
    // Blank as a trim sees it: nothing but spaces and control characters.
    for (char c : text)
        if (static_cast<uint8_t>(c) > ' ')
            return false;
    return true;
}

} // namespace

std::string JsonEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
                // Advances one byte only, so what follows a bad lead is judged afresh: C3 41
                // becomes U+FFFD and "A", while a cut-off E2 82 becomes two U+FFFD.
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out;
}

std::string MensagemJson(std::string_view text)
{
    return "{\"message\": \"" + JsonEscape(text) + "\"}";
}

std::string TituloStatus(int code)
{
    const auto *entry = findStatus(code);
    return entry ? entry->title : "";
}

std::string DescricaoStatus(int code)
{
    const auto *entry = findStatus(code);
    return entry ? entry->description : "";
}

// The content goes into the "errors" array unescaped, so it must already be JSON, such as the
// object MensagemJson builds. Blank content is replaced, which keeps at least one entry in the
// array.
std::string EnvelopeErro(int code, std::string_view content)
{
    const std::string errors =
        isBlank(content) ? MensagemJson("Erro não catalogado") : std::string(content);
    return " {      \"status_code\": " + std::to_string(code) + ",      \"title\": \"" +
           JsonEscape(TituloStatus(code)) + "\",      \"description\": \"" +
           JsonEscape(DescricaoStatus(code)) + "\",      \"errors\": [ " + errors + " ]  } ";
}

// Here the status title is sent under "description", and blank content is not replaced, so the
// caller must pass a complete JSON value.
std::string EnvelopeConteudo(int code, std::string_view content)
{
    return " {      \"status_code\": " + std::to_string(code) + ",      \"description\": \"" +
           JsonEscape(TituloStatus(code)) + "\",      \"contente\": " + std::string(content) +
           "  } ";
}
