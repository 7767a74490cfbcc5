#pragma once

#include "util/TTextKey.h"

#include <QString>
#include <array>
#include <memory>

// The process-wide table of engine message texts. A language is applied by swapping in a whole
// new table, so a reader on any thread sees either the old or the new language, never a mix.
class TEngineTexts
{
public:
    using Table = std::array<QString, kTextKeyCount>;

    // The current text of key; Portuguese until another language is applied.
    static QString text(TTextKey key);
    // Replaces the whole table at once.
    static void apply(std::shared_ptr<const Table> table);
    // The current table (a snapshot that later applications do not change).
    static std::shared_ptr<const Table> snapshot();
};

// Shorthand for TEngineTexts::text.
inline QString EngineText(TTextKey key)
{
    return TEngineTexts::text(key);
}
