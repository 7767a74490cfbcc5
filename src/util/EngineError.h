#pragma once

#include <QString>
#include <stdexcept>

// A failure that carries an engine text (in the language in force) for the caller to show:
// misuse of the engine's lifecycle, an unusable phone number, an operation on a console that
// is not connected.
class EngineError : public std::runtime_error
{
public:
    explicit EngineError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
