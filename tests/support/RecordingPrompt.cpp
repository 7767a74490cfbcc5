/*
 * Puts a prompt into the global UserPrompt slot that appends what it is told to a list shared with
 * the RecordingPrompt that installed it. The destructor empties the slot again, so only one such
 * object should live at a time.
 */
#include "support/RecordingPrompt.h"

namespace {
class Recorder final : public UserPrompt
{
public:
    explicit Recorder(std::shared_ptr<QList<RecordingPrompt::Message>> out) : m_out(std::move(out))
    {
    }
    void message(Kind kind, const QString &title, const QString &text) override
    {
        *m_out << RecordingPrompt::Message{kind, title, text};
    }
    bool confirm(const QString &title, const QString &text) override
    {
        // A question is kept as an Information message, so messages() holds questions and notices
        // in one sequence, and the answer is yes.
        message(Kind::Information, title, text);
        return true;
    }

private:
    std::shared_ptr<QList<RecordingPrompt::Message>> m_out;
};
} // namespace

RecordingPrompt::RecordingPrompt()
{
    UserPrompt::install(std::make_unique<Recorder>(m_messages));
}

RecordingPrompt::~RecordingPrompt()
{
    UserPrompt::install(nullptr);
}
