#pragma once

#include "util/TEngineTexts.h"
#include "util/TLanguageInject.h"

#include <memory>

// Fills the process-wide message table with one language's texts. The engine owns one and
// applies its LanguageInject setting through it.
class TTranslatorInject
{
public:
    // Portuguese first, then the language's own texts over it (keys it lacks stay Portuguese).
    void SetTranslator(TLanguageInject PLanguage);

    // The complete table of a language, built the same way, without applying it.
    static std::shared_ptr<const TEngineTexts::Table> tableFor(TLanguageInject language);
};
