#pragma once

#include "util/UserPrompt.h"

// Message boxes and confirmations of the lower layers as modal boxes on the UI thread.
class MessageBoxPrompt final : public UserPrompt
{
public:
    void message(Kind kind, const QString &title, const QString &text) override;
    bool confirm(const QString &title, const QString &text) override;
};
