/*
 * Builds refusal replies: MensagemJson escapes the text, EnvelopeErro wraps it, and one status
 * goes into both the reply and its envelope.
 */
#include "rest/http/ErrorReply.h"

#include "rest/http/ErrosRest.h"

RestResponse ErrorReply(int status, std::string_view message)
{
    RestResponse response;
    response.statusCode = status;
    response.body = EnvelopeErro(status, MensagemJson(message));
    return response;
}

RestResponse UncataloguedErrorReply()
{
    RestResponse response;
    response.statusCode = 500;
    response.body = EnvelopeErro(500, MensagemJson("Erro não catalogado"));
    return response;
}
