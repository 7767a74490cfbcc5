#pragma once

#include "app/TTask.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// Raised by WaitForAllEx when a waited task failed or was cancelled.
class EOperationCancelled : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TTaskHelper
{
public:
    // Waits for every task, at most timeoutMs from the call, keeping the UI responsive when
    // called on the UI thread. A timeout is not an error and answers true. Throws
    // std::invalid_argument("Wait Nil Task") for an empty reference and EOperationCancelled
    // when a finished task ended with an exception (precedence) or was cancelled.
    static bool WaitForAllEx(const std::vector<ITask> &tasks, int64_t timeoutMs);
};
