#pragma once

#include "webhook/WebhookMessages.h"
#include "webhook/WebhookSettings.h"
#include "webhook/WebhookStore.h"
#include "webhook/WebhookWorker.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

class TChatList;

// The webhook layer as the application sees it: raise an event (it is stored before the call
// returns), and one worker per target delivers it. Also keeps the message history and answers
// the REST routes. raise* may be called from any thread and never waits for a target.
class WebhookService
{
public:
    using Reporter = std::function<void(const QString &)>;

    struct Options
    {
        QString databasePath; // default: PastaAplicacao + kDatabaseFile
        WebhookSettings settings;
        WebhookWorker::Timing timing; // maxAgeMs is taken from settings
        Reporter report;              // default: standard error
    };

    static inline const QString kDatabaseFile = QStringLiteral("Webhook.db");

    // Options from "Config.ini" and the application folder.
    static Options fromSettings();

    // Opens the queue (moving a bad file aside), tells every refused target and problem
    // through report, and starts one worker per usable target.
    explicit WebhookService(Options options);
    ~WebhookService(); // stops the workers; queued events stay for the next start

    // Stores one event for every target that wants the type; answers false (and reports) when
    // the queue refused it.
    bool raise(const std::string &tipo, const nlohmann::json &dados);
    // One "mensagem" event per incoming message, also kept in the history.
    bool raiseMessages(const TChatList &chats);
    bool raiseMessages(const std::vector<WebhookMessages::Message> &messages);

    // Failed deliveries back into the queue (empty: all); answers how many.
    int resend(const QString &alvo, const std::string &eventoId);

    WebhookStore &store() { return m_store; }
    const std::vector<WebhookTarget> &targets() const { return m_options.settings.targets; }
    bool hasTargets() const { return !m_workers.empty(); }

private:
    std::vector<QString> alvosFor(const QString &tipo) const;
    bool enqueue(const std::vector<WebhookStore::Item> &items);
    void wakeAll();
    void pruneHistory();

    Options m_options;
    WebhookStore m_store;
    std::vector<std::unique_ptr<WebhookWorker>> m_workers;
    std::mutex m_pruneMutex;
    int m_sincePrune = 0;
};
