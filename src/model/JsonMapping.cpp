/*
 * Turns text into a JSON tree and converts single JSON values to Qt and C++ types, and back again
 * for output. The field tables call the read functions with the C++ field name, which serves only
 * for the message of the MappingError raised on a wrong type. Bad JSON is reported differently:
 * parse returns nullopt instead of throwing. Nothing here keeps state between calls.
 */
#include "model/JsonMapping.h"

#include <limits>

namespace jsonmap {

namespace {

// Stops the parser as soon as the text nests deeper than kMaxDepth.
struct TooDeep
{
};

} // namespace

// Changes only the bytes A to Z, so UTF-8 sequences stay intact and the length never changes;
// findMember relies on that when it compares sizes first.
std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// Only the first byte changes: "DisplayText" gives "displayText", but "ID" gives "iD".
std::string lowerFirst(std::string_view name)
{
    std::string out(name);
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z')
        out[0] = char(out[0] - 'A' + 'a');
    return out;
}

std::optional<Json> parse(const QString &text)
{
    try {
        const QByteArray utf8 = text.toUtf8();
        const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
        Json parsed = Json::parse(
            bytes.begin(), bytes.end(),
            [](int depth, Json::parse_event_t, Json &) {
                // Throwing is what ends the parse; returning false would only discard this element
                // and read on. The outermost container reports depth 0.
                if (depth >= kMaxDepth)
                    throw TooDeep();
                return true;
            },
            false);
        // With exceptions switched off in the call above, a syntax error arrives as a discarded
        // value.
        if (parsed.is_discarded())
            return std::nullopt;
        return parsed;
    } catch (const TooDeep &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// lowerName must already be in lower case. The result points into object and lives no longer than
// it does. Json keeps its keys sorted, so with both "ID" and "id" present "ID" wins, whatever
// their order in the text.
const Json *findMember(const Json &object, std::string_view lowerName)
{
    if (!object.is_object())
        return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().size() == lowerName.size() && asciiLower(it.key()) == lowerName)
            return &it.value();
    }
    return nullptr;
}

std::string typeMismatch(const char *field, const char *expected, const Json &value)
{
    return std::string("campo \"") + field + "\": esperado " + expected + ", recebido " +
           value.type_name();
}

std::string dumpCompact(const Json &value)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpCompact(const OutJson &value)
{
    return value.dump(-1, ' ', false, OutJson::error_handler_t::replace);
}

QString readText(const Json &value, const char *field)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers take their JSON spelling, so 1.50 becomes "1.5".
    if (value.is_number())
        return QString::fromStdString(dumpCompact(value));
    throw MappingError(typeMismatch(field, "texto", value));
}

QString readJsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return QString::fromStdString(dumpCompact(value));
}

bool readBool(const Json &value, const char *field)
{
    if (!value.is_boolean())
        throw MappingError(typeMismatch(field, "booleano", value));
    return value.get<bool>();
}

int readInteger(const Json &value, const char *field)
{
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    // Unsigned values are tested first because is_number_integer is true for them too. Read as
    // int64, 18446744073709551615 would turn into -1 and pass the range check. 2147483647 is
    // accepted, 2147483648 falls through to the throw, and so does 3.0, which is a floating-point
    // value.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(highest))
            return int(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= lowest && number <= highest)
            return int(number);
    }
    throw MappingError(typeMismatch(field, "inteiro de 32 bits", value));
}

double readNumber(const Json &value, const char *field)
{
    if (!value.is_number())
        throw MappingError(typeMismatch(field, "número", value));
    return value.get<double>();
}

QStringList readTextArray(const Json &value, const char *field)
{
    if (!value.is_array())
        throw MappingError(typeMismatch(field, "lista de textos", value));
    QStringList out;
    out.reserve(qsizetype(value.size()));
    // A null element keeps its place as an empty string, so ["a", null, 5] gives "a", "", "5".
    for (const Json &element : value)
        out << (element.is_null() ? QString() : readText(element, field));
    return out;
}

OutJson textToJson(const QString &text)
{
    return OutJson(text.toStdString());
}

OutJson textArrayToJson(const QStringList &texts)
{
    OutJson out = OutJson::array();
    for (const QString &text : texts)
        out.push_back(text.toStdString());
    return out;
}

} // namespace jsonmap
