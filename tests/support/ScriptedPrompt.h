#pragma once

#include "util/UserPrompt.h"

#include <QStringList>
#include <memory>

// Installs itself as the UserPrompt for one test: confirmations get the answer the test set,
// and every question and message text is kept.
class ScriptedPrompt
{
public:
    struct State
    {
        bool answer = true;
        QStringList questions;
        QStringList messages;
    };

    ScriptedPrompt();
    ~ScriptedPrompt();

    void answer(bool yes) { m_state->answer = yes; }
    const QStringList &questions() const { return m_state->questions; }
    const QStringList &messages() const { return m_state->messages; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
