#pragma once

#include <QString>
#include <exception>

// What the error log says about an exception: its class name, module-qualified class name
// and message.
struct TErrorInfo
{
    QString className;
    QString qualifiedClassName;
    QString message;

    // Names from the exception's dynamic type ("std::runtime_error" gives the class
    // "runtime_error" qualified as "std.runtime_error").
    static TErrorInfo from(const std::exception &error);
    // The exception being handled; call inside a catch block. Unknown types get a
    // placeholder name.
    static TErrorInfo current();

    // Splits "a::b::C" (or "a.b.C") into module "a.b" and class "C"; template arguments are
    // left whole.
    static void splitQualifiedName(const QString &name, QString *module, QString *className);
};
