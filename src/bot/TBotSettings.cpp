/*
 * Carries the bot's three settings between the ini file, a settings object and the manager:
 * reading starts from the defaults and replaces what the file supplies, writing stores all three
 * in one update, and applying copies them into the manager's public fields.
 */
#include "bot/TBotSettings.h"

#include "bot/TBotManager.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

TBotSettings TBotSettings::Ler()
{
    const IniFile ini = IniStore::read();
    TBotSettings s;
    if (const auto senha = ini.value(kSecao, kChaveSenha))
        s.SenhaADM = SecretBox::unprotect(*senha);
    if (const auto v = ini.value(kSecao, kChaveSimultaneos))
        s.Simultaneos = IniStore::toInteger(*v, s.Simultaneos);
    if (const auto v = ini.value(kSecao, kChaveTempo)) {
        const int tempo = IniStore::toInteger(*v, s.TempoInatividade);
        // A stored 0 or -5 is ignored, so the limit stays at 300000 ms.
        if (tempo > 0)
            s.TempoInatividade = tempo;
    }
    return s;
}

void TBotSettings::Gravar() const
{
    const QString senha = SecretBox::protect(SenhaADM); // before the file is locked
    IniStore::update([&](IniFile &ini) {
        ini.setValue(kSecao, kChaveSenha, senha);
        ini.setValue(kSecao, kChaveSimultaneos, QString::number(Simultaneos));
        ini.setValue(kSecao, kChaveTempo, QString::number(TempoInatividade));
    });
}

void TBotSettings::AplicarEm(TBotManager &gestor) const
{
    gestor.SenhaADM = SenhaADM;
    gestor.Simultaneos = Simultaneos;
    gestor.TempoInatividade = TempoInatividade;
}
