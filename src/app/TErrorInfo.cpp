/*
 * Turns an exception into the texts of a log record. current rethrows the exception being handled
 * to get hold of it, from demangles its dynamic type, and splitQualifiedName cuts that name into
 * module and class.
 */
#include "app/TErrorInfo.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {
QString demangled(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free must release it. When demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString text = QString::fromUtf8(status == 0 && name ? name.get() : type.name());
    // Classes local to one source file carry this pseudo-namespace; it names no module.
    return text.remove(QStringLiteral("(anonymous namespace)::"));
}
} // namespace

void TErrorInfo::splitQualifiedName(const QString &name, QString *module, QString *className)
{
    QString dotted;
    // Only separators outside angle brackets count. "a::b::C<x::y>" becomes "a.b.C<x::y>" with
    // lastDot 3, so the module is "a.b" and the class "C<x::y>". Without a separator lastDot stays
    // -1 and mid(0) takes the whole name.
    int depth = 0;
    qsizetype lastDot = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            ++i;
            lastDot = dotted.size();
            dotted += '.';
            continue;
        }
        if (depth == 0 && c == '.')
            lastDot = dotted.size();
        dotted += c;
    }
    *module = lastDot < 0 ? QString() : dotted.left(lastDot);
    *className = dotted.mid(lastDot + 1);
}

TErrorInfo TErrorInfo::from(const std::exception &error)
{
    TErrorInfo info;
    QString module;
    splitQualifiedName(demangled(typeid(error)), &module, &info.className);
    info.qualifiedClassName = module.isEmpty() ? info.className : module + '.' + info.className;
    info.message = QString::fromUtf8(error.what());
    return info;
}

TErrorInfo TErrorInfo::current()
{
    if (!std::current_exception())
        return {QStringLiteral("(nenhuma)"), QStringLiteral("(nenhuma)"), {}};
    try {
        throw;
    } catch (const std::exception &e) {
        return from(e);
    } catch (...) {
        return {QStringLiteral("(desconhecida)"), QStringLiteral("(desconhecida)"), {}};
    }
}
