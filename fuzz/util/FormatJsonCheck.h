#pragma once

// One fuzz input for FormatJsonText, shared by the fuzzer and the regression tests: anything but
// a JSON object must end in std::runtime_error (never a crash or a stack overflow), and
// formatting a formatted text must give it back unchanged.
#include "util/Helpers.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Null when FormatJsonText behaved; otherwise what went wrong.
inline const char *checkFormatJson(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), size);
    QString formatted;
    try {
        formatted = FormatJsonText(text);
    } catch (const std::runtime_error &) {
        return nullptr;
    }
    try {
        if (FormatJsonText(formatted) != formatted)
            return "formatting the output changed it";
    } catch (const std::runtime_error &) {
        return "the output does not read back";
    }
    return nullptr;
}
