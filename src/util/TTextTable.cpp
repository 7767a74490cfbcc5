/*
 * Stores each record as a list as long as the column list. Columns belong before the first record:
 * appendRecord pads to the column count of that moment, and value checks an index against the
 * current count only.
 */
#include "util/TTextTable.h"

void TTextTable::clear()
{
    m_columns.clear();
    m_records.clear();
}

bool TTextTable::addColumn(const QString &name, int size)
{
    if (name.isEmpty() || size <= 0 || columnIndex(name) >= 0)
        return false;
    m_columns.push_back({name, size});
    return true;
}

QString TTextTable::columnName(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[column].name : QString();
}

int TTextTable::columnIndex(const QString &name) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TTextTable::appendRecord(const QStringList &values)
{
    if (values.size() > columnCount())
        return false;
    // All lengths are checked before anything is stored, so a refused record leaves the table as
    // it was.
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].size() > m_columns[i].size)
            return false;
    }
    QStringList record = values;
    while (record.size() < columnCount())
        record.append(QString());
    m_records.push_back(std::move(record));
    return true;
}

QString TTextTable::value(int record, int column) const
{
    if (record < 0 || record >= recordCount() || column < 0 || column >= columnCount())
        return {};
    return m_records[record][column];
}

QString TTextTable::value(int record, const QString &columnName) const
{
    // An unknown name gives column -1, which the other overload answers with an empty text.
    return value(record, columnIndex(columnName));
}
