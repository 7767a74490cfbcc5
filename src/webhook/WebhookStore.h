#pragma once

#include "webhook/WebhookEvent.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
class SqliteStatement;

// The durable queue and the message history: one SQLite database in WAL mode. An event counts
// as raised once enqueue returns; a SIGKILL after that loses nothing (WAL with
// synchronous=NORMAL survives a crash of the process, only a power cut can cost the last
// commits). A delivered event leaves the queue; one that exhausted its attempts stays, failed.
// Every member is safe to call from any thread.
class WebhookStore
{
public:
    // One event to queue: the targets it goes to, and for a message the history entry.
    struct Item
    {
        WebhookEvent event;
        std::vector<QString> alvos;
        std::string mensagemId; // non-empty: an incoming message kept in the history
        std::string chat;
    };
    struct Delivery
    {
        std::int64_t seq = 0;
        WebhookEvent event;
        int tentativas = 0;
        std::int64_t proximaMs = 0; // not before this time
        std::int64_t inicioMs = 0; // when this run of attempts began (the age limit counts from it)
    };
    struct Failure
    {
        QString alvo;
        std::int64_t seq = 0;
        WebhookEvent event;
        int tentativas = 0;
        std::string erro;
    };
    struct HistoryItem
    {
        std::int64_t cursor = 0;
        std::string eventoId;
        std::string hora;
        std::string chat;
        std::string dados;
    };

    // Opens or creates the file. A file that cannot be read or is not a sound database is
    // moved aside (never deleted) and a fresh one created; problems() tells what happened.
    explicit WebhookStore(const QString &path);
    ~WebhookStore();

    bool isOpen() const { return m_db != nullptr; }
    const QStringList &problems() const { return m_problems; }
    const QString &path() const { return m_path; }

    // Writes every item in one transaction. A message already in the history (the page
    // reports a message again until it is read) is not queued twice. Answers how many
    // events were queued. Throws std::runtime_error when the database refuses the write.
    int enqueue(const std::vector<Item> &items);

    // The oldest deliveries still to make for a target, in order.
    std::vector<Delivery> pending(const QString &alvo, int limit);
    // Marks deliveries done, all in one transaction.
    void delivered(const QString &alvo, const std::vector<std::int64_t> &seqs);
    void delivered(const QString &alvo, std::int64_t seq) { delivered(alvo, std::vector{seq}); }
    void retryLater(const QString &alvo, std::int64_t seq, int tentativas, std::int64_t proximaMs,
                    const std::string &erro);
    void failed(const QString &alvo, std::int64_t seq, int tentativas, const std::string &erro);

    // Failed deliveries after a cursor (seq), oldest first.
    std::vector<Failure> failures(std::int64_t afterSeq, int limit);
    // Puts failed deliveries back in the queue (empty alvo / eventoId: all); answers how many.
    int resend(const QString &alvo, const std::string &eventoId);

    std::vector<HistoryItem> history(std::int64_t afterCursor, int limit);
    void pruneHistory(std::int64_t olderThanMs, int keepAtMost);

    std::int64_t count(const char *table);

    // Deliveries still to make and deliveries kept as failed, over all targets.
    struct Depth
    {
        std::int64_t pending = 0;
        std::int64_t failed = 0;
    };
    Depth depth();

private:
    void open();
    void prepare();
    void exec(const char *sql);
    void moveAside(const QString &why);
    void close();
    bool insertHistory(const Item &item);

    QString m_path;
    QStringList m_problems;
    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<SqliteStatement> m_insertEvent, m_insertDelivery, m_insertHistory, m_pending,
        m_deleteDelivery, m_deleteOrphan, m_retry, m_fail;
};
