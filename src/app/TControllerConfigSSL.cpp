#include "app/TControllerConfigSSL.h"

#include "app/TVexException.h"
#include "app/Variaveis.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <stdexcept>

namespace {
// A line break in a value would start a new key or section in the file.
QString singleLine(const QString &value, const char *what)
{
    if (value.contains('\n') || value.contains('\r'))
        throw std::invalid_argument(std::string(what) + " contains a line break");
    return value;
}
} // namespace

bool TControllerConfigSSL::LerConfig()
{
    // Makes sure a password that cannot be decrypted also reaches the error log.
    TVexException::instance();
    const IniFile ini = IniStore::read();
    Variaveis::setArquivoCertificado(ini.value(kSecao, kChaveCertificado, {}));
    Variaveis::setArquivoChavePrivada(ini.value(kSecao, kChaveArquivoChave, {}));
    Variaveis::setSenhaChavePrivada(SecretBox::unprotect(ini.value(kSecao, kChaveSenha, {})));
    const auto usar = ini.value(kSecao, kChaveUsarSsl);
    Variaveis::setUsarSSL(usar ? IniStore::toBool(*usar, false) : false);
    return true;
}

bool TControllerConfigSSL::SalvarConfig()
{
    // Sealed before the file is locked: a failure leaves the file untouched.
    const QString senha = SecretBox::protect(Variaveis::SenhaChavePrivada());
    const QString certificado = singleLine(Variaveis::ArquivoCertificado(), "certificate path");
    const QString chave = singleLine(Variaveis::ArquivoChavePrivada(), "private key path");
    const bool usarSsl = Variaveis::UsarSSL();
    IniStore::update([&](IniFile &ini) {
        ini.setValue(kSecao, kChaveCertificado, certificado);
        ini.setValue(kSecao, kChaveArquivoChave, chave);
        ini.setValue(kSecao, kChaveSenha, senha);
        ini.setValue(kSecao, kChaveUsarSsl, usarSsl ? "1" : "0");
    });
    return true;
}
