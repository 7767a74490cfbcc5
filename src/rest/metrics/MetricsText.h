#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Writes the Prometheus text exposition format (version 0.0.4): per family a HELP and a TYPE
// line, then its samples. Label values and help texts are escaped here, so any text may go in.
class MetricsText
{
public:
    static constexpr const char *kContentType = "text/plain; version=0.0.4; charset=utf-8";

    using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    // type: counter, gauge or histogram.
    void family(std::string_view name, std::string_view type, std::string_view help);
    void sample(std::string_view name, Labels labels, double value);
    void sample(std::string_view name, Labels labels, std::uint64_t value);

    const std::string &text() const { return m_text; }
    std::string take() { return std::move(m_text); }

    // A number as the format writes it: shortest exact form, "+Inf", "-Inf", "NaN".
    static std::string number(double value);
    static std::string escapeLabelValue(std::string_view value);
    static std::string escapeHelp(std::string_view text);

private:
    void head(std::string_view name, Labels labels);

    std::string m_text;
};
