/*
 * Connects the application to the store and the workers. An event is matched to the targets that
 * want its type, stored, and then announced to the workers by a wake. Messages take the same path
 * in batches and now and then trigger a pruning of the history. Store errors while queueing or
 * pruning go to the reporter and not to the caller.
 */
#include "webhook/WebhookService.h"

#include "util/AppFolder.h"
#include "webhook/WebhookMessages.h"

#include <iostream>

namespace {
constexpr int kPruneEvery = 500; // messages between two history prunings
// 64-bit because the product with a number of days soon outgrows 32 bits: 25 days are
// 2,160,000,000 ms.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
} // namespace

WebhookService::Options WebhookService::fromSettings()
{
    Options options;
    options.databasePath = AppFolder::filePath(kDatabaseFile);
    options.settings = WebhookSettings::load();
    return options;
}

// The store's path is read from m_options, as the parameter has already been moved from. This
// relies on m_options being declared before m_store.
WebhookService::WebhookService(Options options)
    : m_options(std::move(options)),
      m_store(m_options.databasePath.isEmpty() ? AppFolder::filePath(kDatabaseFile)
                                               : m_options.databasePath)
{
    // Must come first, because the steps below report through it.
    if (!m_options.report)
        m_options.report = [](const QString &line) {
            std::cerr << line.toStdString() << std::endl;
        };
    for (const QString &line : m_options.settings.refusals)
        m_options.report(line);
    for (const QString &line : m_store.problems())
        m_options.report(line);
    pruneHistory();
    m_options.timing.maxAgeMs = m_options.settings.idadeMaximaMs;
    // Without an open store no worker is started, and hasTargets answers false even if targets are
    // configured.
    if (!m_store.isOpen())
        return;
    for (const WebhookTarget &target : m_options.settings.targets)
        m_workers.push_back(
            std::make_unique<WebhookWorker>(m_store, target, m_options.timing, m_options.report));
}

WebhookService::~WebhookService()
{
    // Every worker is told first, so their posts end together rather than one by one.
    for (auto &worker : m_workers)
        worker->requestStop();
    m_workers.clear();
}

std::vector<QString> WebhookService::alvosFor(const QString &tipo) const
{
    std::vector<QString> alvos;
    for (const WebhookTarget &target : m_options.settings.targets)
        if (target.wants(tipo))
            alvos.push_back(target.section);
    return alvos;
}

bool WebhookService::enqueue(const std::vector<WebhookStore::Item> &items)
{
    try {
        // A count of 0 is still a success; there is just nothing to wake the workers for.
        if (m_store.enqueue(items) > 0)
            wakeAll();
        return true;
    } catch (const std::exception &error) {
        m_options.report(QString("Webhook: %1 evento(s) não puderam ser guardados: %2")
                             .arg(items.size())
                             .arg(QString::fromUtf8(error.what())));
        return false;
    }
}

bool WebhookService::raise(const std::string &tipo, const nlohmann::json &dados)
{
    std::vector<QString> alvos = alvosFor(QString::fromStdString(tipo));
    if (alvos.empty())
        return true; // nobody listens: nothing to keep
    // The two empty members are where raiseMessages puts the message's id and chat.
    return enqueue({{WebhookEvent::make(tipo, dados), std::move(alvos), {}, {}}});
}

bool WebhookService::raiseMessages(const TChatList &chats)
{
    return raiseMessages(WebhookMessages::fromChatList(chats));
}

bool WebhookService::raiseMessages(const std::vector<WebhookMessages::Message> &messages)
{
    if (messages.empty())
        return true;
    // Unlike in raise, an empty list does not end the call: the messages still go to the store.
    const std::vector<QString> alvos = alvosFor("mensagem");
    std::vector<WebhookStore::Item> items;
    items.reserve(messages.size());
    for (const WebhookMessages::Message &m : messages) {
        WebhookStore::Item item{WebhookEvent::make("mensagem", m.dados), alvos, m.id, m.chat};
        if (item.mensagemId.empty())
            item.mensagemId = item.event.id; // nothing to recognise it by: keep it once
        items.push_back(std::move(item));
    }
    // The batch goes to the store in one call, so one answer covers all its messages.
    const bool stored = enqueue(items);
    bool prune = false;
    {
        std::lock_guard lock(m_pruneMutex);
        // Counts the messages handed in, whether or not they were stored: 499 plus 3 gives 502,
        // which sets the counter back to 0 and prunes. The pruning runs after the lock is
        // released, so other threads do not wait for it here.
        m_sincePrune += int(messages.size());
        if (m_sincePrune >= kPruneEvery) {
            m_sincePrune = 0;
            prune = true;
        }
    }
    if (prune)
        pruneHistory();
    return stored;
}

int WebhookService::resend(const QString &alvo, const std::string &eventoId)
{
    // Not wrapped in a try as in enqueue: an exception from the store reaches the caller.
    const int count = m_store.resend(alvo, eventoId);
    if (count > 0)
        wakeAll();
    return count;
}

void WebhookService::wakeAll()
{
    for (auto &worker : m_workers)
        worker->wake();
}

void WebhookService::pruneHistory()
{
    // A failure is reported and goes no further, so it neither stops the constructor nor changes
    // what raiseMessages answers.
    try {
        // The first argument is a cutoff time: with 7 days it lies 604,800,000 ms before now.
        m_store.pruneHistory(webhookNowMs() - m_options.settings.historicoDias * kDayMs,
                             m_options.settings.historicoMaximo);
    } catch (const std::exception &error) {
        m_options.report(QString("Webhook: histórico não pôde ser podado: %1")
                             .arg(QString::fromUtf8(error.what())));
    }
}
