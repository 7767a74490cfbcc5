#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh application folder for one test: PastaAplicacao and "Config.ini" point into a
// temporary directory that is removed afterwards.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();

    QString path() const; // with a trailing '/'
    QString file(const QString &name) const;
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
