/*
 * Tracks connections with an atomic count and a mutex-guarded list of those that may be closed; a
 * listed member keeps its own list position, so unlist() removes it without a search.
 */
#include "rest/http/ConnectionTable.h"

bool ConnectionTable::admit()
{
    if (m_count.load() < m_cap)
        return true;
    std::shared_ptr<Member> victim;
    {
        std::lock_guard lock(m_mutex);
        while (!victim && !m_evictable.empty()) {
            victim = m_evictable.front().lock();
            if (victim)
                unlist(*victim);
            else
                m_evictable.pop_front(); // already on its way out
        }
    }
    if (!victim)
        return false;
    // Called after the lock is released: m_mutex is not recursive, so an evict() that reached
    // left() on this thread would deadlock.
    victim->evict();
    return true;
}

void ConnectionTable::left(Member &member)
{
    {
        std::lock_guard lock(m_mutex);
        unlist(member);
    }
    --m_count;
}

void ConnectionTable::setEvictable(const std::shared_ptr<Member> &member, bool evictable)
{
    std::lock_guard lock(m_mutex);
    unlist(*member);
    if (evictable) {
        member->m_position = m_evictable.insert(m_evictable.end(), member);
        member->m_listed = true;
    }
}

void ConnectionTable::unlist(Member &member)
{
    if (!member.m_listed)
        return;
    m_evictable.erase(member.m_position);
    member.m_listed = false;
}
