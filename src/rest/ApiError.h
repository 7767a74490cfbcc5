#pragma once

#include <stdexcept>
#include <string>

// A refusal a handler throws: the router answers it with the status and the error envelope
// around the message (Router::errorReply). Anything else a handler lets escape answers 500.
class ApiError : public std::runtime_error
{
public:
    ApiError(int status, const std::string &message)
        : std::runtime_error(message), m_status(status), m_message(message)
    {
    }

    int status() const { return m_status; }
    const std::string &message() const { return m_message; }

private:
    int m_status;
    std::string m_message;
};
