#pragma once

#include "rest/api/WhatsappLink.h"

class MainController;

// The REST events' way to the main window and its engine Inject1.
class MainControllerLink : public WhatsappLink
{
public:
    explicit MainControllerLink(MainController &main);

    TStatusType status() const override;
    void autenticarWhatsapp() override;
    void processarListAllContatos() override;
    void reiniciarAplicacao() override;
    void encerrarTasks() override;
    QStringList qrcodeAut() const override;
    QStringList listContatos() const override;
    QString meuNumero() const override;
    void send(const QString &chatId, const QString &message) override;
    void sendFile(const QString &chatId, const std::filesystem::path &file,
                  const QString &message) override;
    void sendBase64(const QString &base64, const QString &chatId, const QString &fileName,
                    const QString &message) override;
    int portaServidor() const override;
    PairingCodeResult solicitarCodigoPareamento(const QString &digits) override;
    std::optional<PageScriptReport> pageScript() const override;

private:
    // Not owned: the main controller must outlive this link, including every shared_ptr copy of it
    // that a REST controller holds.
    MainController &m_main;
};
