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

    // What the error log gets beside the refusal, such as an OS error naming a server path;
    // the client never sees it.
    ApiError &logging(std::string detail)
    {
        m_logDetail = std::move(detail);
        return *this;
    }

    int status() const { return m_status; }
    const std::string &message() const { return m_message; }
    Envelope envelope() const { return m_envelope; }
    const std::string &logDetail() const { return m_logDetail; }

private:
    int m_status;
    std::string m_message;
    Envelope m_envelope;
    std::string m_logDetail;
};
