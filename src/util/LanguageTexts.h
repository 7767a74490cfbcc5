#pragma once

#include "util/TTextKey.h"

#include <span>

// One engine message text of one language (UTF-8).
struct LanguageText
{
    TTextKey key;
    const char *text;
};

// The engine message texts of each language. Portuguese has every key; English and Spanish
// hold what they translate (Spanish lacks four keys, which stay Portuguese).
class LanguageTexts
{
public:
    static std::span<const LanguageText> portuguese();
    static std::span<const LanguageText> english();
    static std::span<const LanguageText> spanish();
};
