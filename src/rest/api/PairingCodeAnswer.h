#pragma once

#include "app/PairingCodeResult.h"
#include "browser/console/TStatusType.h"
#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <QString>
#include <functional>

// The answer to a request for a pairing code, the same for the event wpairingcode and the
// dashboard's login page: the number checks, the hint where no code can be had, the code in
// the content envelope, the endings without a code as error envelopes.
namespace PairingCodeAnswer {

struct Engine
{
    std::function<TStatusType()> status;
    std::function<PairingCodeResult(const QString &digits)> request; // blocks up to its bound
};

// After the method check. Throws ApiError for the refusals.
void answer(const RestRequest &request, RestResponse &response, const Engine &engine);

} // namespace PairingCodeAnswer
