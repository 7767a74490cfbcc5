/*
 * Copies the listening port between the settings store and Variaveis; a failed write shows as an
 * exception, not as false.
 */
#include "app/TControllerConfigServer.h"

#include "app/Variaveis.h"
#include "util/IniStore.h"

bool TControllerConfigServer::LerConfig()
{
    Variaveis::setPortaServidor(
        IniStore::readInteger(kSecao, kChavePorta, Variaveis::kPortaPadrao));
    return true;
}

bool TControllerConfigServer::SalvarConfig()
{
    IniStore::writeInteger(kSecao, kChavePorta, Variaveis::PortaServidor());
    return true;
}
