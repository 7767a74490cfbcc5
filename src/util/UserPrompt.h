#pragma once

#include <QString>
#include <memory>

// Message boxes and confirmations of the lower layers. The desktop face installs an
// implementation with modal boxes; without one (headless mode) a warning is a line on
// standard error and a confirmation answers yes. Callable from any thread.
class UserPrompt
{
public:
    enum class Kind { Information, Warning, Error };

    virtual ~UserPrompt() = default;
    virtual void message(Kind kind, const QString &title, const QString &text) = 0;
    virtual bool confirm(const QString &title, const QString &text) = 0;

    // The installed implementation; never null.
    static UserPrompt &instance();
    // Takes ownership; null restores the standard-error implementation.
    static void install(std::unique_ptr<UserPrompt> prompt);
    // Whether a windowed implementation is installed (false in headless mode).
    static bool isInteractive();
};
