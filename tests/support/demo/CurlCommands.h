#pragma once

#include <QString>
#include <QStringList>

// The ready-to-paste curl commands the demo prints: every REST event against the running
// gateway, with its real port and a token. Each line runs on its own (no shell variables).
struct CurlCommands
{
    int port = 0;
    QString token;
    QString user, password;
    QString sampleFile; // a small picture for send with a file
    QString number;     // area code and number; the gateway adds the country code 55

    // "# what it does" lines each followed by its command.
    QStringList lines() const;

    // A 1x1 PNG picture, for the sample file and the data URI of sendBase64.
    static QByteArray samplePng();
};
