#pragma once

#include "rest/http/RestResponse.h"

#include <string_view>

// The one mapping of a refusal to a reply: the status plus the error envelope around the message.
// The host answers its own refusals with it, and so does every layer above.
RestResponse ErrorReply(int status, std::string_view message);
// The reply for an error nobody catalogued (500, "Erro não catalogado").
RestResponse UncataloguedErrorReply();
