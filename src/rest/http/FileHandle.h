#pragma once

#include <unistd.h>
#include <utility>

// An open file descriptor, closed with its owner.
class FileHandle
{
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int get() const { return m_fd; }
    // Hands the descriptor over; the handle no longer closes it.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};
