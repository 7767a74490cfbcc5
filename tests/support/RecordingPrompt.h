#pragma once

#include "util/UserPrompt.h"

#include <QList>
#include <QString>
#include <memory>

// Installs itself as the UserPrompt for one test and keeps every message it is given.
class RecordingPrompt
{
public:
    struct Message
    {
        UserPrompt::Kind kind;
        QString title, text;
    };

    RecordingPrompt();
    ~RecordingPrompt();
    const QList<Message> &messages() const { return *m_messages; }

private:
    std::shared_ptr<QList<Message>> m_messages = std::make_shared<QList<Message>>();
};
