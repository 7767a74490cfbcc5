#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The outcome of one DevTools command: the result object, or an error (from the browser, or
// ours when the command could not be delivered or answered).
struct DevToolsReply
{
    bool ok = false;
    QJsonObject result;
    int errorCode = 0; // the browser's JSON-RPC code; 0 for our own errors
    QString errorMessage;

    // For script evaluations the result is the remote object: its "value" is the script's value.
    QJsonValue value() const { return result.value(QStringLiteral("value")); }

    static DevToolsReply success(const QJsonObject &result) { return {true, result, 0, {}}; }
    static DevToolsReply failure(const QString &message, int code = 0)
    {
        return {false, {}, code, message};
    }
};
