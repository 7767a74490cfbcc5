#pragma once

#include "model/TClassPadraoString.h"

// The envelope of one console answer: "name" gives the kind, "result" is the payload as JSON
// text (the content of a string, or the JSON text of any other value). The console logs the
// raw line itself, so the envelope is never written to the console log here.
class TResponseConsoleMessage : public TClassPadraoString
{
public:
    TResponseConsoleMessage();
    explicit TResponseConsoleMessage(const QString &text);

    QString className() const override { return QStringLiteral("TResponseConsoleMessage"); }

protected:
    bool mapMember(const std::string &lowerName, const nlohmann::json &value, int depth) override;
    bool logsOwnText() const override { return false; }
};
