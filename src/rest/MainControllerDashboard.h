#pragma once

#include "rest/api/DashboardEngine.h"

// The dashboard's way to the main window and its engine, looked up at every call (the server
// host exists before the main controller does). Without a main controller the pages fail with
// the uncatalogued error and the state reads as disconnected.
class MainControllerDashboard : public DashboardEngine
{
public:
    TStatusType Status() const override;
    QStringList qrcodeAut() const override;
    void AutenticarWhatsapp() override;
    void Logtout() override;
    void Disconnect() override;
    PairingCodeResult SolicitarCodigoPareamento(const QString &digits) override;
};
