/*
 * Installs a prompt that reads its answer from, and writes its texts to, a state shared with the
 * ScriptedPrompt. Because the state is shared, answer() also takes effect after installation, from
 * the next question on. Titles and message kinds are dropped.
 */
#include "support/ScriptedPrompt.h"

namespace {
class Scripted final : public UserPrompt
{
public:
    explicit Scripted(std::shared_ptr<ScriptedPrompt::State> state) : m_state(std::move(state)) {}
    void message(Kind, const QString &, const QString &text) override { m_state->messages << text; }
    bool confirm(const QString &, const QString &text) override
    {
        m_state->questions << text;
        return m_state->answer;
    }

private:
    std::shared_ptr<ScriptedPrompt::State> m_state;
};
} // namespace

ScriptedPrompt::ScriptedPrompt()
{
    UserPrompt::install(std::make_unique<Scripted>(m_state));
}

ScriptedPrompt::~ScriptedPrompt()
{
    UserPrompt::install(nullptr);
}
