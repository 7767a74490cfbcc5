#pragma once

#include "browser/console/TStatusType.h"

#include <QString>

// How a request for a pairing code ended.
struct PairingCodeResult
{
    enum class Outcome {
        Code,        // the page answered the code
        Refused,     // the page (or the console) refused; reason says why
        TimedOut,    // no answer within the bound
        Busy,        // another request held the turn for the whole bound
        Unavailable, // the engine was in a state with no code to give (state)
    };

    Outcome outcome = Outcome::Unavailable;
    QString code;
    QString reason;
    TStatusType state = Server_Disconnected;
};
