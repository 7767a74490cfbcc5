#pragma once

// One fuzz input for the CSV importer, shared by the fuzzer and the regression tests. The first
// byte picks the separator (so blanks, quotes and line breaks get tried too), the rest is UTF-8.
#include "util/TCSVImport.h"

#include <cstddef>
#include <cstdint>

// Null when the importer behaved; otherwise what went wrong.
inline const char *checkCsvImport(const uint8_t *data, size_t size)
{
    if (size == 0)
        return nullptr;
    const QChar separator = QLatin1Char(char(data[0]));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), size - 1);

    TCSVImport csv;
    csv.SetSeparador(separator);
    const bool ok = csv.ImportarCSV_viaTexto(text);
    const TTextTable &table = csv.Registros();
    if (!ok && (table.recordCount() != 0 || table.columnCount() != 0))
        return "a refused import left a table behind";
    if (ok && table.columnCount() == 0)
        return "an accepted import has no columns";
    for (int r = 0; r < table.recordCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (table.value(r, c).size() > TCSVImport::kColumnSize)
                return "a value exceeds its column";
        }
    }
    for (const QString &item : TCSVImport::splitItems(text, separator, QStringLiteral(" "))) {
        if (item.isEmpty() || item.startsWith(' '))
            return "the split produced an empty item or kept a leading blank";
    }
    return nullptr;
}
