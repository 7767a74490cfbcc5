#include "rest/MainControllerLink.h"

#include "app/MainController.h"
#include "app/ReiniciarAplicacao.h"
#include "app/TControllerTasks.h"
#include "app/Variaveis.h"
#include "engine/RAdivov.h"
#include "util/UiThread.h"

MainControllerLink::MainControllerLink(MainController &main) : m_main(main)
{
}

TStatusType MainControllerLink::status() const
{
    return m_main.Inject1().Status();
}

void MainControllerLink::autenticarWhatsapp()
{
    m_main.AutenticarWhatsapp(); // hands itself to the UI thread and waits
}

void MainControllerLink::processarListAllContatos()
{
    m_main.ProcessarListAllContatos();
}

void MainControllerLink::reiniciarAplicacao()
{
    // The restart is handed to UiThread because handlers may run on other threads; the lambda
    // captures nothing, so it does not depend on this link staying alive.
    UiThread::run([] { ReiniciarAplicacao(); });
}

void MainControllerLink::encerrarTasks()
{
    TControllerTasks::EncerrarTasks();
}

QStringList MainControllerLink::qrcodeAut() const
{
    return m_main.qrcodeAut();
}

QStringList MainControllerLink::listContatos() const
{
    return m_main.ListContatos();
}

QString MainControllerLink::meuNumero() const
{
    return m_main.MeuNumero();
}

void MainControllerLink::send(const QString &chatId, const QString &message)
{
    m_main.Inject1().Send(chatId, message, QString());
}

void MainControllerLink::sendFile(const QString &chatId, const std::filesystem::path &file,
                                  const QString &message)
{
    // fromStdString reads the bytes as UTF-8, so the path's narrow form has to be UTF-8 or the
    // engine gets another name.
    m_main.Inject1().SendFile(chatId, QString::fromStdString(file.string()), message);
}

void MainControllerLink::sendBase64(const QString &base64, const QString &chatId,
                                    const QString &fileName, const QString &message)
{
    m_main.Inject1().SendBase64(base64, chatId, fileName, message);
}

int MainControllerLink::portaServidor() const
{
    // The port in use: with "Server Port=0" the configured value is no port to connect to.
    const ServerHost &host = m_main.RestServPL();
    return host.isActive() ? host.port() : Variaveis::PortaServidor();
}

PairingCodeResult MainControllerLink::solicitarCodigoPareamento(const QString &digits)
{
    return m_main.SolicitarCodigoPareamento(digits);
}

std::optional<PageScriptReport> MainControllerLink::pageScript() const
{
    return m_main.Inject1().pageScriptReport();
}
