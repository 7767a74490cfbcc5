#include "app/TErrorRepeats.h"

bool TErrorRepeats::admit(const QString &folder, const QString &key, const QString &description,
                          const QDateTime &when, std::optional<Summary> *due)
{
    *due = expire(when);
    if (m_last && m_last->key == key && m_last->summary.folder == folder) {
        ++m_last->summary.count;
        m_last->summary.last = when;
        return false;
    }
    if (!*due)
        *due = takeCount();
    m_last = Last{key, Summary{folder, description, 0, when, when}};
    return true;
}

std::optional<TErrorRepeats::Summary> TErrorRepeats::expire(const QDateTime &when)
{
    // A clock set back counts as the window's end too: the count is never held for long.
    if (!m_last ||
        (when >= m_last->summary.first && m_last->summary.first.msecsTo(when) < kWindowMs))
        return std::nullopt;
    std::optional<Summary> due = takeCount();
    m_last.reset(); // the next occurrence is written in full again
    return due;
}

std::optional<TErrorRepeats::Summary> TErrorRepeats::takeCount()
{
    if (!counting())
        return std::nullopt;
    Summary due = m_last->summary;
    m_last->summary.count = 0;
    return due;
}

std::optional<TErrorRepeats::Summary> TErrorRepeats::end()
{
    std::optional<Summary> due = takeCount();
    m_last.reset();
    return due;
}
