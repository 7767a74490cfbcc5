#pragma once

#include "rest/http/ErrosRest.h"

#include <string>

// The error envelope the server answers with, for exact comparisons.
inline std::string errorBody(int status, const std::string &message)
{
    return EnvelopeErro(status, MensagemJson(message));
}
