/*
 * Keeps one process-wide prompt behind a mutex and falls back to one that writes to standard
 * error. The fallback is created on first use when nothing has been installed, and install swaps
 * the prompt and the interactive flag under the same lock, so the two always agree.
 */
#include "util/UserPrompt.h"

#include <cstdio>
#include <mutex>

namespace {
class StderrPrompt final : public UserPrompt
{
public:
    void message(Kind kind, const QString &title, const QString &text) override
    {
        const char *label = kind == Kind::Error     ? "error"
                            : kind == Kind::Warning ? "warning"
                                                    : "info";
        QString line = title.isEmpty() ? text : title + ": " + text;
        // One line per message; engine texts carry CR LF breaks, and a bare CR would make the
        // terminal overwrite the start of the line.
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        // CR LF pairs are already gone, so "a\r\nb" got one blank instead of two; these two lines
        // handle lone breaks.
        line.replace('\r', ' ');
        line.replace('\n', ' ');
        std::fprintf(stderr, "%s: %s\n", label, line.toUtf8().constData());
    }
    bool confirm(const QString &title, const QString &text) override
    {
        // The line shows the answer along with the question, since nobody is asked.
        message(Kind::Information, title, text + " [yes]");
        return true;
    }
};

std::mutex g_mutex;
std::shared_ptr<UserPrompt> g_prompt;
bool g_interactive = false;
} // namespace

UserPrompt &UserPrompt::instance()
{
    std::lock_guard lock(g_mutex);
    if (!g_prompt)
        g_prompt = std::make_shared<StderrPrompt>();
    return *g_prompt;
}

void UserPrompt::install(std::unique_ptr<UserPrompt> prompt)
{
    std::lock_guard lock(g_mutex);
    // Has to be read before the move below, which leaves prompt null.
    g_interactive = prompt != nullptr;
    g_prompt =
        prompt ? std::shared_ptr<UserPrompt>(std::move(prompt)) : std::make_shared<StderrPrompt>();
}

bool UserPrompt::isInteractive()
{
    std::lock_guard lock(g_mutex);
    return g_interactive;
}
