#include "app/TControllerConfigServer.h"

#include "app/Variaveis.h"
#include "util/IniStore.h"

bool TControllerConfigServer::LerConfig()
{
    Variaveis::setPortaServidor(
        IniStore::readInteger(kSecao, kChavePorta, Variaveis::kPortaPadrao));
    const QString endereco = IniStore::readString(kSecao, kChaveEndereco).trimmed();
    Variaveis::setEnderecoServidor(endereco.isEmpty() ? Variaveis::kEnderecoPadrao : endereco);
    return true;
}

bool TControllerConfigServer::SalvarConfig()
{
    IniStore::writeInteger(kSecao, kChavePorta, Variaveis::PortaServidor());
    return true;
}
