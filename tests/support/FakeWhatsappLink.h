#pragma once

#include "rest/api/WhatsappLink.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A main window and engine for the REST events: a settable state and shared members, and a
// record of every operation asked of it ("autenticar", "send 5511@c.us|texto", ...).
class FakeWhatsappLink : public WhatsappLink
{
public:
    std::atomic<TStatusType> state{Server_Disconnected};
    // Neither atomic nor under the mutex, so set it before a request can read it.
    int port = 2023;

    TStatusType status() const override { return state.load(); }
    void autenticarWhatsapp() override { record("autenticar"); }
    void processarListAllContatos() override { record("contatos"); }
    void reiniciarAplicacao() override { record("reiniciar"); }
    void encerrarTasks() override { record("encerrar"); }

    QStringList qrcodeAut() const override { return locked(m_qrcode); }
    QStringList listContatos() const override { return locked(m_contatos); }
    QString meuNumero() const override
    {
        std::lock_guard lock(m_mutex);
        return m_numero;
    }

    void send(const QString &chatId, const QString &message) override
    {
        record("send " + chatId.toStdString() + "|" + message.toStdString());
    }
    void sendFile(const QString &chatId, const std::filesystem::path &file,
                  const QString &message) override
    {
        record("sendFile " + chatId.toStdString() + "|" + file.string() + "|" +
               message.toStdString());
    }
    void sendBase64(const QString &base64, const QString &chatId, const QString &fileName,
                    const QString &message) override
    {
        record("sendBase64 " + chatId.toStdString() + "|" + fileName.toStdString() + "|" +
               message.toStdString() + "|" + base64.toStdString());
    }
    int portaServidor() const override { return port; }
    PairingCodeResult solicitarCodigoPareamento(const QString &digits) override
    {
        record("pareamento " + digits.toStdString());
        std::lock_guard lock(m_mutex);
        return pairing;
    }
    std::optional<PageScriptReport> pageScript() const override
    {
        std::lock_guard lock(m_mutex);
        return m_pageScript;
    }

    // What the next pairing request answers, and the page script's self-check.
    void setPairing(PairingCodeResult result)
    {
        std::lock_guard lock(m_mutex);
        pairing = std::move(result);
    }
    void setPageScript(std::optional<PageScriptReport> report)
    {
        std::lock_guard lock(m_mutex);
        m_pageScript = std::move(report);
    }

    void setQrcode(QStringList lines) { setLocked(m_qrcode, std::move(lines)); }
    void setContatos(QStringList lines) { setLocked(m_contatos, std::move(lines)); }
    void setNumero(QString number)
    {
        std::lock_guard lock(m_mutex);
        m_numero = std::move(number);
    }

    // Returns a copy, so a test can go through it while further operations are being recorded.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // The list arrives by reference and is copied only once the lock is held; passing it by value
    // would copy it too early.
    QStringList locked(const QStringList &list) const
    {
        std::lock_guard lock(m_mutex);
        return list;
    }
    void setLocked(QStringList &list, QStringList value)
    {
        std::lock_guard lock(m_mutex);
        list = std::move(value);
    }

    mutable std::mutex m_mutex;
    QStringList m_qrcode, m_contatos;
    QString m_numero;
    std::vector<std::string> m_calls;
    PairingCodeResult pairing;
    std::optional<PageScriptReport> m_pageScript;
};
