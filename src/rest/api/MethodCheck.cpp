#include "rest/api/MethodCheck.h"

#include "rest/http/ApiError.h"

bool acceptsOnly(const RestRequest &request, TRequestType method)
{
    if (request.method() == method)
        return true;
    if (request.method() == TRequestType::rtOption)
        return false;
    throw ApiError(405, method == TRequestType::rtGet ? "Este recurso só aceita method [GET]"
                                                      : "Este recurso só aceita method [POST]");
}
