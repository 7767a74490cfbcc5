#pragma once

#include "app/ManualResetEvent.h"
#include "app/TTask.h"

// Registry of the background tasks that outlive their request (attachment deletion), so that
// exit and logout can end them and wait for them.
class TControllerTasks
{
public:
    static void AddTask(const ITask &vTask);
    // Sets the stop event "TASK", waits for every registered task, then empties the registry.
    // Errors of the wait propagate and leave the registry as it was.
    static void EncerrarTasks();
    // The stop event waiting tasks watch; once set it stays set.
    static ManualResetEvent &stopEvent();
    static std::size_t count();
};
