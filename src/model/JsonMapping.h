#pragma once

// The JSON-to-object mapping shared by the response classes: case-insensitive member names,
// members without a field ignored, absent or null members keep the field's default, and a
// member whose JSON type does not fit its field raises MappingError.

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace jsonmap {

using Json = nlohmann::json;            // parsed input
using OutJson = nlohmann::ordered_json; // written output keeps the field order

// Parsing, mapping, printing and freeing all recurse once per level, so deeper texts are
// treated as not being JSON at all.
inline constexpr int kMaxDepth = 256;

class MappingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string asciiLower(std::string_view text);
// The name with its first letter in lower case, as ToJsonString writes member names.
std::string lowerFirst(std::string_view name);
// nullopt when the text is not JSON or is nested deeper than kMaxDepth.
std::optional<Json> parse(const QString &text);
// The first member whose name matches lowerName without regard to letter case.
const Json *findMember(const Json &object, std::string_view lowerName);
std::string typeMismatch(const char *field, const char *expected, const Json &value);

// A string, number or boolean as text.
QString readText(const Json &value, const char *field);
// A string as its content; any other value as its compact JSON text.
QString readJsonText(const Json &value);
bool readBool(const Json &value, const char *field);
int readInteger(const Json &value, const char *field);
double readNumber(const Json &value, const char *field);
QStringList readTextArray(const Json &value, const char *field);

OutJson textToJson(const QString &text);
OutJson textArrayToJson(const QStringList &texts);
std::string dumpCompact(const Json &value);
std::string dumpCompact(const OutJson &value);

// Destroys the objects from the last to the first, leaving each slot empty.
template <class T> void destroyFromLast(std::vector<std::unique_ptr<T>> &items)
{
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        it->reset();
}

template <class T>
void readObject(std::unique_ptr<T> &target, const Json &value, int depth, const char *field)
{
    if (value.is_null())
        return;
    if (!value.is_object())
        throw MappingError(typeMismatch(field, "object", value));
    // A pre-created nested object is filled in place; otherwise a plain one is created.
    if (!target)
        target = std::make_unique<T>();
    target->mapJsonObject(value, depth + 1);
}

template <class T>
void readObjectArray(std::vector<std::unique_ptr<T>> &target, const Json &value, int depth,
                     const char *field)
{
    if (value.is_null())
        return;
    if (!value.is_array())
        throw MappingError(typeMismatch(field, "array", value));
    destroyFromLast(target);
    target.clear();
    for (const Json &element : value) {
        if (!element.is_object())
            throw MappingError(typeMismatch(field, "array of objects", element));
        auto item = std::make_unique<T>();
        item->mapJsonObject(element, depth + 1);
        target.push_back(std::move(item));
    }
}

template <class T> OutJson objectArrayToJson(const std::vector<std::unique_ptr<T>> &items)
{
    OutJson out = OutJson::array();
    for (const auto &item : items)
        out.push_back(item ? item->toJson() : OutJson());
    return out;
}

// One mapped or computed field of class C.
template <class C> struct Field
{
    std::string lowerName; // matched against the lower-cased JSON member name
    std::string outName;   // member name ToJsonString writes
    std::function<void(C &, const Json &, int)> read; // empty for computed fields
    std::function<void(const C &, OutJson &)> write;
};

template <class C> class FieldTable
{
public:
    FieldTable(std::initializer_list<Field<C>> fields) : m_fields(fields) {}

    bool read(C &object, const std::string &lowerName, const Json &value, int depth) const
    {
        for (const Field<C> &field : m_fields) {
            if (field.read && field.lowerName == lowerName) {
                field.read(object, value, depth);
                return true;
            }
        }
        return false;
    }

    void write(const C &object, OutJson &out) const
    {
        for (const Field<C> &field : m_fields)
            field.write(object, out[field.outName]);
    }

private:
    std::vector<Field<C>> m_fields;
};

template <class> inline constexpr bool kUnsupportedField = false;
template <class M> struct IsUniquePtr : std::false_type
{
};
template <class T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type
{
};
template <class M> struct IsOwnedArray : std::false_type
{
};
template <class T> struct IsOwnedArray<std::vector<std::unique_ptr<T>>> : std::true_type
{
};

// Reads one plain value of field type M (text, boolean, integer, number, text array).
template <class M> M readValue(const Json &value, const char *field)
{
    if constexpr (std::is_same_v<M, QString>)
        return readText(value, field);
    else if constexpr (std::is_same_v<M, bool>)
        return readBool(value, field);
    else if constexpr (std::is_same_v<M, int>)
        return readInteger(value, field);
    else if constexpr (std::is_same_v<M, double>)
        return readNumber(value, field);
    else if constexpr (std::is_same_v<M, QStringList>)
        return readTextArray(value, field);
    else
        static_assert(kUnsupportedField<M>, "no JSON mapping for this field type");
}

inline OutJson toOutJson(const QString &text)
{
    return textToJson(text);
}
inline OutJson toOutJson(const QStringList &texts)
{
    return textArrayToJson(texts);
}
template <class M> OutJson toOutJson(const M &value)
{
    return OutJson(value);
}

// A field mapped from the member of the same name; its kind follows the member's C++ type.
template <class C, class M> Field<C> field(const char *name, M C::*member)
{
    Field<C> f{asciiLower(name), lowerFirst(name), {}, {}};
    if constexpr (IsUniquePtr<M>::value) {
        f.read = [=](C &o, const Json &v, int depth) { readObject(o.*member, v, depth, name); };
        f.write = [=](const C &o, OutJson &out) {
            out = (o.*member) ? (o.*member)->toJson() : OutJson();
        };
    } else if constexpr (IsOwnedArray<M>::value) {
        f.read = [=](C &o, const Json &v, int depth) {
            readObjectArray(o.*member, v, depth, name);
        };
        f.write = [=](const C &o, OutJson &out) { out = objectArrayToJson(o.*member); };
    } else {
        f.read = [=](C &o, const Json &v, int) {
            if (!v.is_null())
                o.*member = readValue<M>(v, name);
        };
        f.write = [=](const C &o, OutJson &out) { out = toOutJson(o.*member); };
    }
    return f;
}

// A value computed after mapping: written by ToJsonString, never read from JSON.
template <class C, class Getter> Field<C> computed(const char *name, Getter getter)
{
    return Field<C>{
        asciiLower(name), lowerFirst(name), {}, [=](const C &o, OutJson &out) { out = getter(o); }};
}

} // namespace jsonmap
