#pragma once

#include <QString>

// What the program puts in order before anything else reads its files: an unreadable
// "Config.ini" goes aside (IniStore), passwords typed in plain text are stored protected
// (ProtectedSettings), and the files that hold secrets or messages (settings, the webhook
// history, the logs, the attachments) are narrowed to the owner when an older run or another
// program left them open to others. Links are never followed.
class StartupHousekeeping
{
public:
    // Once, after the application folder is known and the error log exists.
    static void run();

    // Only the narrowing of modes (part of run()).
    static void tightenFiles();
};
