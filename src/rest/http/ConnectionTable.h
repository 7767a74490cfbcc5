#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

// The connections one server holds, and which of them may be closed to make room: those
// still in their TLS handshake or request headers (or idle between requests), oldest first.
// When the cap is reached a newcomer takes the place of the oldest of those instead of being
// turned away, so a crowd of slow clients cannot lock everyone else out.
class ConnectionTable
{
public:
    // What the table can do to a connection: close it (from any thread).
    class Member
    {
    public:
        virtual ~Member() = default;
        virtual void evict() = 0;

    private:
        friend class ConnectionTable;
        bool m_listed = false;
        std::list<std::weak_ptr<Member>>::iterator m_position;
    };

    explicit ConnectionTable(std::size_t cap) : m_cap(cap) {}

    // Called for a new connection before it is served: true when there is room, possibly
    // after closing the oldest evictable connection.
    bool admit();
    void joined() { ++m_count; }
    void left(Member &member);
    // The member becomes evictable (moves to the end of the line) or stops being so.
    void setEvictable(const std::shared_ptr<Member> &member, bool evictable);

    std::size_t count() const { return m_count.load(); }
    std::size_t cap() const { return m_cap; }

private:
    void unlist(Member &member);

    const std::size_t m_cap;
    std::atomic<std::size_t> m_count{0};
    std::mutex m_mutex;
    std::list<std::weak_ptr<Member>> m_evictable; // oldest first
};
