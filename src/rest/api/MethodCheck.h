#pragma once

#include "rest/http/RestRequest.h"

// The method check every event starts with: true for the one method that does work, false for
// OPTIONS (the handler answers its preflight); any other method throws ApiError(405) with
// "Este recurso só aceita method [<METHOD>]".
bool acceptsOnly(const RestRequest &request, TRequestType method);
