#pragma once

#include "app/ManualResetEvent.h"
#include "app/TTask.h"

#include <QString>
#include <chrono>

// Registry of the background tasks that outlive their request (attachment deletion), so that
// exit and logout can end them and wait for them. A gateway runs for months: finished tasks are
// dropped as new ones arrive, so the registry holds what still runs (plus one failed and one
// cancelled task, kept so that EncerrarTasks still reports them).
class TControllerTasks
{
public:
    // How long an uploaded attachment is kept after it was handed to the engine.
    static constexpr std::chrono::milliseconds kAttachmentLifetime{900000};

    static void AddTask(const ITask &vTask);
    // Deletes the file or folder at path (a symbolic link itself, never its target) once delay
    // has passed, unless EncerrarTasks ends the tasks first: then it is kept, as a task woken by
    // the stop event. No thread waits meanwhile. The task is registered; errors are ignored.
    static ITask ScheduleDeletion(const QString &path,
                                  std::chrono::milliseconds delay = kAttachmentLifetime);
    // Sets the stop event "TASK", waits for every registered task, then empties the registry.
    // Errors of the wait propagate and leave the registry as it was.
    static void EncerrarTasks();
    // The stop event waiting tasks watch; once set it stays set.
    static ManualResetEvent &stopEvent();
    static std::size_t count();
};
