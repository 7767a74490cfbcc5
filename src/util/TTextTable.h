#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// An in-memory table of named text columns and ordered records (what the CSV import fills).
// Every column has a maximum length; a value longer than that is refused, not cut.
class TTextTable
{
public:
    // Removes every column and record.
    void clear();

    // Adds a column; false when the name is empty, the size is not positive, or a column of
    // that name (ignoring case) exists already.
    bool addColumn(const QString &name, int size);
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const;
    // Index of the named column ignoring case, or -1.
    int columnIndex(const QString &name) const;

    // Appends one record: values in column order, missing ones empty. False, and nothing
    // appended, when there are more values than columns or a value exceeds its column's size.
    bool appendRecord(const QStringList &values);
    int recordCount() const { return int(m_records.size()); }
    // The value at (record, column); empty when either is out of range.
    QString value(int record, int column) const;
    QString value(int record, const QString &columnName) const;

private:
    struct Column
    {
        QString name;
        int size;
    };
    std::vector<Column> m_columns;
    std::vector<QStringList> m_records;
};
