/*
 * Builds the metrics page by appending to one string. Nothing checks the order, so a caller must
 * write a family's header and then its samples before starting the next family. Metric names and
 * types go in as given; label values and help texts are escaped on the way.
 */
#include "rest/metrics/MetricsText.h"

#include <charconv>
#include <cmath>

void MetricsText::family(std::string_view name, std::string_view type, std::string_view help)
{
    m_text.append("# HELP ").append(name).append(" ").append(escapeHelp(help)).append("\n");
    m_text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void MetricsText::head(std::string_view name, Labels labels)
{
    m_text.append(name);
    if (labels.size() == 0)
        return;
    // A brace precedes the first label and a comma each later one: two labels give
    // name{route="/a",code="200"}.
    char separator = '{';
    for (const auto &[label, value] : labels) {
        m_text.push_back(separator);
        m_text.append(label).append("=\"").append(escapeLabelValue(value)).append("\"");
        separator = ',';
    }
    m_text.push_back('}');
}

void MetricsText::sample(std::string_view name, Labels labels, double value)
{
    head(name, labels);
    m_text.append(" ").append(number(value)).append("\n");
}

// Counts bypass double, which holds every whole number exactly only up to 2^53.
void MetricsText::sample(std::string_view name, Labels labels, std::uint64_t value)
{
    head(name, labels);
    m_text.append(" ").append(std::to_string(value)).append("\n");
}

std::string MetricsText::number(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Plain decimals where they stay short (bucket bounds read "0.0005", not "5e-04").
    char buffer[64];
    // 0.25 lies in the fixed range; 0.00001 does not and becomes "1e-05", while 0 takes the second
    // form too and gives "0". Fixed output in this range stays well below 64 characters.
    const double size = std::fabs(value);
    const auto result =
        size >= 1e-4 && size < 1e16
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string MetricsText::escapeLabelValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    // One pass over the input, so an added backslash is not escaped again: a"b becomes a\"b.
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Quotes stay as they are, since the format does not quote help text.
std::string MetricsText::escapeHelp(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
