/*
 * Takes the call's text straight from "result", parsing the answer itself rather than through
 * construct.
 */
#include "model/TReturnIncomingCall.h"

#include "model/EResponseRejected.h"

TReturnIncomingCall::TReturnIncomingCall() = default;

TReturnIncomingCall::TReturnIncomingCall(const QString &text)
{
    const std::optional<jsonmap::Json> parsed = jsonmap::parse(text);
    // Text that is not JSON raises no error and leaves contact empty, so a caller must be ready
    // for an empty contact as well as for the exception below.
    if (!parsed)
        return;
    const jsonmap::Json *result = jsonmap::findMember(*parsed, "result");
    if (!result)
        throw EResponseRejected("chamada recebida sem \"result\"");
    contact = jsonmap::readJsonText(*result);
}

const jsonmap::FieldTable<TReturnIncomingCall> &TReturnIncomingCall::fields()
{
    // The text is given out under "contact", not under the "result" it was read from.
    static const jsonmap::FieldTable<TReturnIncomingCall> table{
        jsonmap::computed<TReturnIncomingCall>(
            "contact", [](const TReturnIncomingCall &o) { return o.contact.toStdString(); }),
    };
    return table;
}
