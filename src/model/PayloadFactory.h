#pragma once

#include "model/TResponseObject.h"
#include "model/TTypeHeader.h"

#include <QString>

#include <memory>

class TResponseConsoleMessage;

// Which payload class serves which kind of console answer, and from which text.
namespace PayloadFactory {

// The text a kind's payload is built from: the whole line for the QR kinds, the envelope's
// "result" without its first 10 and last character for the kinds whose inner "result" is an
// object (also our page script's error and self-check), else the envelope's "result".
QString payloadText(TTypeHeader kind, const QString &messageText, const QString &resultText);

// The payload object for one answer, or nullptr for a kind without a payload class. Raises
// EResponseRejected when the class refuses the text.
std::unique_ptr<TResponseObject> create(TTypeHeader kind, const QString &messageText,
                                        const QString &resultText);
std::unique_ptr<TResponseObject> create(const TResponseConsoleMessage &message);

} // namespace PayloadFactory
