#include "rest/http/ErrosRest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(ErrosRest, MessageObjectLayout)
{
    EXPECT_EQ(MensagemJson("Mensagem processada"), "{\"message\": \"Mensagem processada\"}");
    EXPECT_EQ(MensagemJson(""), "{\"message\": \"\"}");
}

TEST(ErrosRest, ErrorEnvelopeFor405IsByteExact)
{
    EXPECT_EQ(EnvelopeErro(405, MensagemJson("Este recurso só aceita method [POST]")),
              " {      \"status_code\": 405,      \"title\": \"Tipo de Requisição inválida\",      "
              "\"description\": \"O tipo de requisição usado para consumir o recuso esta "
              "incorreto.\",      \"errors\": [ {\"message\": \"Este recurso só aceita method "
              "[POST]\"} ]  } ");
}

TEST(ErrosRest, BlankErrorContentBecomesUncatalogued)
{
    const std::string expected =
        " {      \"status_code\": 400,      \"title\": \"Requisição malformada\",      "
        "\"description\": \"A sintaxe da requisição não está de acordo com o formato esperado.\","
        "      \"errors\": [ {\"message\": \"Erro não catalogado\"} ]  } ";
    EXPECT_EQ(EnvelopeErro(400, ""), expected);
    EXPECT_EQ(EnvelopeErro(400, " \t\r\n "), expected);
    // An empty message is content, not blank: the message stays empty.
    EXPECT_NE(EnvelopeErro(403, MensagemJson("")).find("[ {\"message\": \"\"} ]"),
              std::string::npos);
}

TEST(ErrosRest, ContentEnvelopeFor200IsByteExact)
{
    EXPECT_EQ(EnvelopeConteudo(200, MensagemJson("Mensagem processada")),
              " {      \"status_code\": 200,      \"description\": \"Sucesso\",      \"contente\": "
              "{\"message\": \"Mensagem processada\"}  } ");
    // Content goes in unchanged, also an array.
    EXPECT_EQ(EnvelopeConteudo(400, "[1,2]"),
              " {      \"status_code\": 400,      \"description\": \"Requisição malformada\",      "
              "\"contente\": [1,2]  } ");
}

TEST(ErrosRest, StatusTable)
{
    struct Row
    {
        int code;
        const char *title;
        const char *descriptionStart;
    };
    const Row rows[] = {
        {200, "Sucesso", "A requisição foi processada com sucesso"},
        {201, "Criado", "A requisição foi processada com sucesso e resultou"},
        {203, "Sem conteúdo", "A requisição foi processada com sucesso mas não tem"},
        {204, "Não Localizado", "A requisição foi processada com sucesso mas não há dados"},
        {400, "Requisição malformada", "A sintaxe da requisição"},
        {401, "Não autenticado", "Os dados de autenticação estão incorretos, Verifique"},
        {403, "Não autorizado", "Você está tentando acessar um recurso para o qual"},
        {404, "Não encontrado", "Você está tentando acessar um recurso que não existe"},
        {405, "Tipo de Requisição inválida", "O tipo de requisição usado"},
        {406, "Formato não aceito", "O servidor não suporta o formato"},
        {413, "Requisição muito grande", "O corpo da requisição ultrapassa"},
        {415, "Formato de mídia não aceito", "O servidor não consegue processar"},
        {422, "Erro semântico", "Apesar do formato da requisição estar correto"},
        {429, "Limite de requisições ultrapassado", "Você fez mais requisições"},
        {431, "Cabeçalhos muito grandes", "Os cabeçalhos da requisição ultrapassam"},
        {500, "Erro interno", "Ocorreu um erro no servidor"},
        {503, "Serviço indisponível", "A API está temporariamente fora do ar"},
        {505, "Timeout", "A requisição levou muito tempo"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TituloStatus(row.code), row.title);
        EXPECT_EQ(DescricaoStatus(row.code).rfind(row.descriptionStart, 0), 0u);
    }
    EXPECT_EQ(DescricaoStatus(204), "A requisição foi processada com sucesso mas não há dados "
                                    "para retorno referente a requisição solicitada");
    for (int code : {0, 202, 302, 408, 502, 504, -1}) {
        EXPECT_EQ(TituloStatus(code), "") << code;
        EXPECT_EQ(DescricaoStatus(code), "") << code;
    }
    EXPECT_EQ(
        EnvelopeErro(302, MensagemJson("x")),
        " {      \"status_code\": 302,      \"title\": \"\",      \"description\": \"\",      "
        "\"errors\": [ {\"message\": \"x\"} ]  } ");
}

TEST(ErrosRest, EscapingKeepsEveryEnvelopeValidJson)
{
    const std::string nasty =
        std::string("aspas \" barra \\ nova\nlinha\ttab \x01\x1f fim ") + "ç \xF0\x9F\x98\x80 /";
    EXPECT_EQ(JsonEscape(nasty), "aspas \\\" barra \\\\ nova\\nlinha\\ttab \\u0001\\u001f fim ç "
                                 "\xF0\x9F\x98\x80 /");
    for (int code : {200, 400, 415, 500}) {
        const auto error = nlohmann::json::parse(EnvelopeErro(code, MensagemJson(nasty)));
        EXPECT_EQ(error["errors"][0]["message"], nasty);
        EXPECT_EQ(error["status_code"], code);
        EXPECT_EQ(error["description"], DescricaoStatus(code)); // 415 quotes "Content-Type"
        const auto content = nlohmann::json::parse(EnvelopeConteudo(code, MensagemJson(nasty)));
        EXPECT_EQ(content["contente"]["message"], nasty);
    }
}

TEST(ErrosRest, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    // Lone continuation, overlong form, surrogate and a truncated sequence.
    const std::string broken = "a\x80"
                               "b\xC0\xAF"
                               "c\xED\xA0\x80"
                               "d\xE2\x82";
    const std::string escaped = JsonEscape(broken);
    EXPECT_TRUE(nlohmann::json::accept("\"" + escaped + "\""));
    EXPECT_EQ(escaped.rfind("a\xEF\xBF\xBD"
                            "b",
                            0),
              0u);
}
