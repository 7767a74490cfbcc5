#pragma once

#include <stdexcept>

// A response object that refuses to be built from its text (an incoming call without
// "result", a QR answer without the required tag); the console drops such a message.
class EResponseRejected : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
