/*
 * Checks the text tables behind TTranslatorInject and the switch from one language to another.
 * tableFor hands out a language's table without selecting it, and the tests use those tables as
 * the reference; SetTranslator changes what EngineText answers for the whole process. For that
 * reason the fixture selects Portuguese again after each test. The last test switches languages
 * while other threads read, to show that a reader gets one complete table at a time.
 */
#include "util/TTranslatorInject.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {
// The concurrent test steps through this list with i % 4, so a language added here needs that
// number changed too.
constexpr TLanguageInject kLanguages[] = {TL_Portugues_BR, TL_English, TL_Espanol, TL_Farsi};

std::string show(const QString &s)
{
    return s.toStdString();
}

// Keys double as table indexes, which lets the loops run from 0 to kTextKeyCount - 1.
TTextKey keyAt(std::size_t index)
{
    return static_cast<TTextKey>(index);
}

// Puts the table back to Portuguese, the language the rest of the program expects.
class Translator : public ::testing::Test
{
protected:
    // Runs after a fatal assertion as well, so a test that stops early does not pass its language
    // on to the next.
    void TearDown() override { m_translator.SetTranslator(TL_Portugues_BR); }
    TTranslatorInject m_translator;
};
} // namespace

TEST_F(Translator, EveryKeyHasATextInEveryLanguageWithTheSamePlaceholders)
{
    const auto portuguese = TTranslatorInject::tableFor(TL_Portugues_BR);
    for (const TLanguageInject language : kLanguages) {
        const auto table = TTranslatorInject::tableFor(language);
        for (std::size_t i = 0; i < kTextKeyCount; ++i) {
            const QString &text = (*table)[i];
            EXPECT_FALSE(text.trimmed().isEmpty()) << TextKeyName(keyAt(i)) << " in " << language;
            // Callers fill %s placeholders printf-style; a translation must keep their number.
            EXPECT_EQ(text.count("%s"), (*portuguese)[i].count("%s"))
                << TextKeyName(keyAt(i)) << " in " << language;
            // Each percent sign must belong to a %s. A text like "50% of %s" has two signs but one
            // placeholder and fails, since printf-style filling would misread the first.
            EXPECT_EQ(text.count('%'), text.count("%s")) << TextKeyName(keyAt(i));
        }
    }
}

TEST_F(Translator, EnglishAndSpanishTranslateEveryKeyTheyHave)
{
    const auto portuguese = TTranslatorInject::tableFor(TL_Portugues_BR);
    const auto english = TTranslatorInject::tableFor(TL_English);
    const auto spanish = TTranslatorInject::tableFor(TL_Espanol);
    // Texts that read the same in the other language (names, shared words).
    const std::set<TTextKey> sameInEnglish = {TXT_COMPONENT_TITLE};
    const std::set<TTextKey> sameInSpanish = {TXT_COMPONENT_TITLE,
                                              TXT_INVALID_NUMBER,
                                              TXT_LBL_TYPE,
                                              TXT_LBL_PROTOCOL,
                                              TXT_LBL_SERVER,
                                              TXT_BTN_CANCEL,
                                              TXT_ATTACHMENTS,
                                              TXT_DIR_CREATE_ERROR,
                                              TXT_ATTACHMENT_SAVE_ERROR,
                                              TXT_BROWSER_NOT_INITIALIZED};
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const TTextKey key = keyAt(i);
        // Checked in both directions: a listed key must match the Portuguese and an unlisted one
        // must differ. Translating a listed text therefore means taking its key out of the set.
        EXPECT_EQ((*english)[i] == (*portuguese)[i], sameInEnglish.count(key) == 1)
            << TextKeyName(key);
        EXPECT_EQ((*spanish)[i] == (*portuguese)[i], sameInSpanish.count(key) == 1)
            << TextKeyName(key);
    }
}

TEST_F(Translator, AppliesTheChosenLanguage)
{
    struct Case
    {
        TLanguageInject language;
        TTextKey key;
        const char *text;
    };
    // Texts are pinned letter for letter, so a change of wording in a table has to be repeated
    // here. Farsi expects the Portuguese text.
    const Case cases[] = {
        {TL_Portugues_BR, TXT_INVALID_NUMBER, "Número inválido"},
        {TL_Portugues_BR, TXT_SSL_LIBRARIES_MISSING,
         "Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para continuar "
         "coloque as DLL na pasta system ou dentro do diretório da aplicação."},
        {TL_English, TXT_INVALID_NUMBER, "Invalid Number"},
        {TL_English, TXT_ATTACHMENTS, "RAdivovAttachment"},
        {TL_English, TXT_CONNECT_TIMEOUT, "Unabke to connect (TimeOut)"},
        {TL_English, TXT_CONNECTED_OK, "RAdivov connected successfully to the service server"},
        {TL_Espanol, TXT_POINT_PHONE, "¡Apunte su teléfono ahora!"},
        {TL_Espanol, TXT_DEVELOPER_NOTICE, "Aviso del desarrollador através de IDE"},
        {TL_Espanol, TXT_DIR_CREATE_ERROR, "Erro ao criar diretório em "},
        {TL_Espanol, TXT_ATTACHMENTS, "Anexos"},
        {TL_Farsi, TXT_INVALID_NUMBER, "Número inválido"},
    };
    for (const auto &c : cases) {
        m_translator.SetTranslator(c.language);
        EXPECT_EQ(show(EngineText(c.key)), c.text) << TextKeyName(c.key) << " in " << c.language;
    }
}

TEST_F(Translator, FarsiAfterEnglishBringsBackEveryPortugueseText)
{
    // English comes first so that choosing Farsi has something to replace; starting from
    // Portuguese, a switch that did nothing would pass.
    m_translator.SetTranslator(TL_English);
    m_translator.SetTranslator(TL_Farsi);
    const auto portuguese = TTranslatorInject::tableFor(TL_Portugues_BR);
    for (std::size_t i = 0; i < kTextKeyCount; ++i)
        EXPECT_EQ(EngineText(keyAt(i)), (*portuguese)[i]) << TextKeyName(keyAt(i));
}

TEST_F(Translator, ATextAlreadyReadKeepsItsLanguageAndUnknownKeysReadEmpty)
{
    m_translator.SetTranslator(TL_English);
    const QString before = EngineText(TXT_UNKNOWN_ERROR);
    m_translator.SetTranslator(TL_Espanol);
    EXPECT_EQ(show(before), "Unknown error");
    EXPECT_EQ(show(EngineText(TXT_UNKNOWN_ERROR)), "Error desconocido");
    // kTextKeyCount is one past the last key and -1 lies before the first; both must read as empty
    // and not reach outside the table.
    EXPECT_TRUE(EngineText(static_cast<TTextKey>(kTextKeyCount)).isEmpty());
    EXPECT_TRUE(EngineText(static_cast<TTextKey>(-1)).isEmpty());
}

TEST_F(Translator, ReadersNeverSeeAMixOfLanguagesDuringASwitch)
{
    // Farsi is left out because its texts equal the Portuguese ones, so its table is recognised as
    // index 0.
    std::vector<std::shared_ptr<const TEngineTexts::Table>> tables;
    for (const TLanguageInject language : {TL_Portugues_BR, TL_English, TL_Espanol})
        tables.push_back(TTranslatorInject::tableFor(language));
    // Which language a whole table is in, or -1 for a mix.
    const auto languageOf = [&](const TEngineTexts::Table &table) {
        for (std::size_t l = 0; l < tables.size(); ++l) {
            if (table == *tables[l])
                return int(l);
        }
        return -1;
    };

    std::atomic<bool> stop = false;
    // Readers only count what goes wrong, and the main thread asserts on the totals after joining
    // them.
    std::atomic<int> torn = 0, wrongText = 0, reads = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!stop) {
                // The temporary shared pointer lives until the end of this condition and keeps the
                // table alive while it is compared, even if a switch replaces it meanwhile.
                if (languageOf(*TEngineTexts::snapshot()) < 0)
                    ++torn;
                // The shared counter walks the readers through the keys: at count 5, reader 2
                // takes key 7, wrapped at the end of the table.
                const TTextKey key = keyAt((reads.fetch_add(1) + r) % kTextKeyCount);
                const QString text = EngineText(key);
                // A switch may fall just before the read, so a text from any of the languages is
                // accepted; one found in no table is an error.
                bool known = false;
                for (const auto &table : tables)
                    known = known || (*table)[key] == text;
                if (!known)
                    ++wrongText;
            }
        });
    }
    // Goes on past 3000 switches until 3000 reads are made, so readers that start late still
    // overlap with switching.
    for (int i = 0; i < 3000 || reads < 3000; ++i)
        m_translator.SetTranslator(kLanguages[i % 4]);
    // The readers loop until this is set, so it has to come before the joins.
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wrongText, 0);
}
