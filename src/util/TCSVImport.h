#pragma once

#include "util/TTextTable.h"

#include <QChar>
#include <QString>
#include <QStringList>

// Reads delimited text whose first line names the columns into a table of text records (the
// page script's version header is read this way).
class TCSVImport
{
public:
    // Width of every imported column.
    static constexpr int kColumnSize = 100;

    TCSVImport() = default;

    // Column separator, ";" unless changed before an import.
    QChar Separador() const { return m_separador; }
    void SetSeparador(QChar separador) { m_separador = separador; }

    // The result of the last import. The same object throughout: an import clears and refills it.
    const TTextTable &Registros() const { return m_registros; }

    // Imports a text file; its encoding comes from its byte-order mark, else UTF-8 when valid,
    // else Windows-1252. False (and an empty table) when the file cannot be read.
    bool ImportarCSV_viaArquivo(const QString &PArquivo);
    // Imports text split into lines at CR LF, LF or CR. True when the header gave columns and
    // every data line was accepted; after a refused line the table is empty.
    bool ImportarCSV_viaTexto(const QString &PConteudo);

    // Cuts line into items at separator, CR and LF. A ' or " opens a quoted section, kept in
    // the item, up to the same quote again; characters of skipLeading are skipped at the start
    // of each item; empty items are not produced.
    static QStringList splitItems(const QString &line, QChar separator, const QString &skipLeading);
    // Text split into lines at CR LF, LF or CR; a final line break adds no empty line.
    static QStringList splitLines(const QString &text);

private:
    bool importLines(const QStringList &lines);
    bool createColumns(const QString &headerLine);
    bool addRecord(const QString &line);

    QChar m_separador = ';';
    TTextTable m_registros;
};
