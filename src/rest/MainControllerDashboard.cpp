#include "rest/MainControllerDashboard.h"

#include "app/MainController.h"
#include "engine/RAdivov.h"

#include <stdexcept>

namespace {
// Use the reference within the call only; the next call looks the instance up again.
MainController &controller()
{
    MainController *main = MainController::instance();
    if (!main)
        throw std::runtime_error("no main controller");
    return *main;
}
} // namespace

TStatusType MainControllerDashboard::Status() const
{
    MainController *main = MainController::instance();
    return main ? main->Inject1().Status() : Server_Disconnected;
}

QStringList MainControllerDashboard::qrcodeAut() const
{
    MainController *main = MainController::instance();
    return main ? main->qrcodeAut() : QStringList();
}

void MainControllerDashboard::AutenticarWhatsapp()
{
    controller().AutenticarWhatsapp();
}

void MainControllerDashboard::Logtout()
{
    controller().Inject1().Logtout();
}

void MainControllerDashboard::Disconnect()
{
    controller().Inject1().Disconnect();
}

PairingCodeResult MainControllerDashboard::SolicitarCodigoPareamento(const QString &digits)
{
    return controller().SolicitarCodigoPareamento(digits);
}
