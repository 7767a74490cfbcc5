#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh application folder for one test: PastaAplicacao and "Config.ini" point into a
// temporary directory that is removed afterwards. The key that protects stored passwords
// lives in a second temporary directory, so tests never touch the user's own key.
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
    QTemporaryDir m_keyDir;
    QString m_previous;
    QString m_previousKey;
};
