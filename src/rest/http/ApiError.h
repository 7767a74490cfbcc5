#pragma once

#include <stdexcept>
#include <string>

// A refusal with its status, thrown by the host's decoders and by handlers: the router answers
// it with the status and the error envelope around the message (ErrorReply), or the content
// envelope for the few refusals that use it. Anything else a handler lets escape answers 500.
class ApiError : public std::runtime_error
{
public:
    enum class Envelope { Error, Content };

    ApiError(int status, const std::string &message, Envelope envelope = Envelope::Error)
        : std::runtime_error(message), m_status(status), m_message(message), m_envelope(envelope)
    {
    }

    int status() const { return m_status; }
    const std::string &message() const { return m_message; }
    Envelope envelope() const { return m_envelope; }

private:
    int m_status;
    std::string m_message;
    Envelope m_envelope;
};
