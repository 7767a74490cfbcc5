/*
 * Builds a message table by writing texts into a fresh array, later entries replacing earlier
 * ones, and hands it to TEngineTexts only when it is finished.
 */
#include "util/TTranslatorInject.h"

#include "util/LanguageTexts.h"

namespace {
void writeOver(TEngineTexts::Table &table, std::span<const LanguageText> texts)
{
    for (const LanguageText &entry : texts)
        table[static_cast<std::size_t>(entry.key)] = QString::fromUtf8(entry.text);
}
} // namespace

std::shared_ptr<const TEngineTexts::Table> TTranslatorInject::tableFor(TLanguageInject language)
{
    auto table = std::make_shared<TEngineTexts::Table>();
    writeOver(*table, LanguageTexts::portuguese());
    // TL_Portugues_BR and TL_Farsi take neither branch and keep the base texts.
    if (language == TL_English)
        writeOver(*table, LanguageTexts::english());
    else if (language == TL_Espanol)
        writeOver(*table, LanguageTexts::spanish());
    return table;
}

void TTranslatorInject::SetTranslator(TLanguageInject PLanguage)
{
    TEngineTexts::apply(tableFor(PLanguage));
}
