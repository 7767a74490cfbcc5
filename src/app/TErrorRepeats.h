#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The error log's memory of the last error written, so that the same error raised again and
// again (anyone who reaches the port can cause some) is counted instead of filling the disk:
// within kWindowMs of its first record an identical one is only counted; the count is written
// when the window ends or a different error comes. Not thread-safe: the log's lock guards it.
class TErrorRepeats
{
public:
    static constexpr qint64 kWindowMs = 10000;

    struct Summary
    {
        QString folder;      // the log folder the error went to
        QString description; // the error, in one line
        int count = 0;       // occurrences not written after the first record
        QDateTime first, last;
    };

    // Decides about an error whose record (all but its date) is key, for the log in folder, at
    // when: true when its record is to be written. due receives the count of the previous error
    // when that has to be written first.
    bool admit(const QString &folder, const QString &key, const QString &description,
               const QDateTime &when, std::optional<Summary> *due);
    // The count of the last error once its window has ended by when (and nothing then).
    std::optional<Summary> expire(const QDateTime &when);
    // The open count, whatever the time (the program ends); nothing is counted after it.
    std::optional<Summary> end();
    // True while a count waits to be written.
    bool counting() const { return m_last && m_last->summary.count > 0; }

private:
    struct Last
    {
        QString key;
        Summary summary;
    };
    std::optional<Summary> takeCount();

    std::optional<Last> m_last;
};
