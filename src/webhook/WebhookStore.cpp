#include "webhook/WebhookStore.h"

#include "util/PrivateFiles.h"
#include "webhook/SqliteStatement.h"

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Runs at every open, hence IF NOT EXISTS. AUTOINCREMENT keeps a seq or cursor from being reused
// after its row is deleted, so order and saved cursors stay valid. The unique mensagem is what
// stops a message from being queued twice. The index on entregas(seq) serves lookups by seq alone,
// which the primary key cannot because it starts with alvo.
const char *const kSchema = R"(
CREATE TABLE IF NOT EXISTS eventos(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL,
  tipo TEXT NOT NULL,
  hora TEXT NOT NULL,
  criado INTEGER NOT NULL,
  dados TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS entregas(
  alvo TEXT NOT NULL,
  seq INTEGER NOT NULL,
  estado INTEGER NOT NULL DEFAULT 0,
  tentativas INTEGER NOT NULL DEFAULT 0,
  proxima INTEGER NOT NULL DEFAULT 0,
  inicio INTEGER NOT NULL,
  erro TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(alvo, estado, seq)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS mensagens(
  cursor INTEGER PRIMARY KEY AUTOINCREMENT,
  mensagem TEXT NOT NULL UNIQUE,
  evento TEXT NOT NULL,
  hora TEXT NOT NULL,
  criado INTEGER NOT NULL,
  chat TEXT NOT NULL,
  dados TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS mensagens_criado ON mensagens(criado);
CREATE INDEX IF NOT EXISTS entregas_seq ON entregas(seq);
)";

// Estado of a delivery row.
constexpr std::int64_t kPendente = 0;
// The SQL below spells both states out as 0 and 1, so a new value here must be changed there too.
constexpr std::int64_t kFalhou = 1;

// Rolls back on scope exit unless commit succeeded, so an exception between the two undoes the
// whole group. BEGIN IMMEDIATE takes the write lock at the start, so waiting for another writer
// happens before any row is changed.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db) : m_db(db) { run("BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        run("COMMIT");
        // Set only after COMMIT went through; if that throws, the destructor still rolls back.
        m_done = true;
    }

private:
    void run(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite ") + sql + ": " + sqlite3_errmsg(m_db));
    }
    sqlite3 *m_db;
    bool m_done = false;
};

// Reads five columns from `first` on, which the SELECT must list as id, tipo, hora, criado, dados.
// Both callers pass 4, after four delivery columns.
WebhookEvent eventFrom(const SqliteStatement &s, int first)
{
    WebhookEvent e;
    e.id = s.text(first);
    e.tipo = s.text(first + 1);
    e.hora = s.text(first + 2);
    e.criadoMs = s.integer(first + 3);
    e.dados = s.text(first + 4);
    return e;
}

} // namespace

WebhookStore::WebhookStore(const QString &path) : m_path(path)
{
    try {
        open();
    } catch (const std::exception &error) {
        // The statements local to open() are already destroyed by unwinding here, so moveAside can
        // close the connection.
        moveAside(QString::fromUtf8(error.what()));
        try {
            open();
        } catch (const std::exception &again) {
            close();
            m_problems << QString("Fila de webhooks desativada: %1 (%2)")
                              .arg(m_path, QString::fromUtf8(again.what()));
        }
    }
}

WebhookStore::~WebhookStore()
{
    close();
}

// Statements go first: sqlite3_close refuses a connection that still has prepared statements. It
// also works on a half-opened or already closed store.
void WebhookStore::close()
{
    m_insertEvent.reset();
    m_insertDelivery.reset();
    m_insertHistory.reset();
    m_pending.reset();
    m_deleteDelivery.reset();
    m_deleteOrphan.reset();
    m_retry.reset();
    m_fail.reset();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void WebhookStore::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer SQLite allocated.
        const std::string text = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

void WebhookStore::open()
{
    close();
    // The message history is the owner's only. SQLite gives the -wal and -shm files the mode
    // of the database, so a database made 0600 here (before SQLite makes it 0644) is enough;
    // files of an older run are narrowed.
    if (!PrivateFiles::ensureFile(m_path))
        throw std::runtime_error("cannot create " + m_path.toStdString());
    PrivateFiles::tighten(m_path + "-wal");
    PrivateFiles::tighten(m_path + "-shm");
    const QByteArray file = QFile::encodeName(m_path);
    const int rc =
        sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        close();
        throw std::runtime_error(text);
    }
    sqlite3_busy_timeout(m_db, 5000);
    // Each check reads the file, so a foreign or damaged one is refused here, not later.
    SqliteStatement mode(m_db, "PRAGMA journal_mode=WAL");
    if (!mode.step() || mode.text(0) != "wal")
        throw std::runtime_error("the journal cannot be switched to WAL");
    mode.reset();
    SqliteStatement check(m_db, "PRAGMA quick_check");
    if (!check.step() || check.text(0) != "ok")
        throw std::runtime_error("quick_check: " + check.text(0));
    check.reset();
    exec("PRAGMA synchronous=NORMAL");
    exec(kSchema);
    prepare();
}

void WebhookStore::prepare()
{
    m_insertEvent = std::make_unique<SqliteStatement>(
        m_db, "INSERT INTO eventos(id, tipo, hora, criado, dados) VALUES(?1, ?2, ?3, ?4, ?5)");
    m_insertDelivery = std::make_unique<SqliteStatement>(
        m_db, "INSERT INTO entregas(alvo, seq, inicio) VALUES(?1, ?2, ?3)");
    m_insertHistory = std::make_unique<SqliteStatement>(
        m_db, "INSERT OR IGNORE INTO mensagens(mensagem, evento, hora, criado, chat, dados) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    m_pending = std::make_unique<SqliteStatement>(
        m_db, "SELECT d.seq, d.tentativas, d.proxima, d.inicio, e.id, e.tipo, e.hora, e.criado, "
              "e.dados FROM entregas d JOIN eventos e ON e.seq = d.seq "
              "WHERE d.alvo = ?1 AND d.estado = 0 ORDER BY d.seq LIMIT ?2");
    // The whole primary key (alvo, estado, seq) in every lookup of one row: with a part of it
    // SQLite walks all rows of the target, which made a long queue quadratic to deliver.
    m_deleteDelivery = std::make_unique<SqliteStatement>(
        m_db, "DELETE FROM entregas WHERE alvo = ?1 AND estado = 0 AND seq = ?2");
    // Failed rows count as well, so an event stays as long as any target still has a delivery of
    // it, pending or failed.
    m_deleteOrphan =
        std::make_unique<SqliteStatement>(m_db, "DELETE FROM eventos WHERE seq = ?1 AND NOT EXISTS "
                                                "(SELECT 1 FROM entregas WHERE seq = ?1)");
    m_retry = std::make_unique<SqliteStatement>(
        m_db, "UPDATE entregas SET tentativas = ?3, proxima = ?4, erro = ?5 "
              "WHERE alvo = ?1 AND estado = 0 AND seq = ?2");
    m_fail = std::make_unique<SqliteStatement>(
        m_db, "UPDATE entregas SET estado = 1, tentativas = ?3, erro = ?4 "
              "WHERE alvo = ?1 AND estado = 0 AND seq = ?2");
}

void WebhookStore::moveAside(const QString &why)
{
    close();
    const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    const QString target = m_path + ".ilegivel-" + stamp;
    QString moved;
    // The -wal file can hold commits not yet in the main file, so the three move under one stamp
    // and still belong together. Left behind, it would sit next to the fresh database.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        if (QFile::exists(m_path + suffix) && QFile::rename(m_path + suffix, target + suffix))
            moved = target;
    }
    m_problems << QString("Banco de webhooks ilegível (%1): %2")
                      .arg(why, moved.isEmpty() ? QString("não foi possível movê-lo")
                                                : "movido para " + moved);
}

// False means the message was already there: OR IGNORE then changes no row. The caller must hold
// m_mutex and an open transaction.
bool WebhookStore::insertHistory(const Item &item)
{
    m_insertHistory->bind(1, item.mensagemId)
        .bind(2, item.event.id)
        .bind(3, item.event.hora)
        .bind(4, item.event.criadoMs)
        .bind(5, item.chat)
        .bind(6, item.event.dados)
        .run();
    return m_insertHistory->changes() > 0;
}

// Counts events, not deliveries: one item with three targets adds 1. An item without targets can
// still enter the history but adds 0. If anything throws, the transaction takes back the history
// rows too, so a later call with the same messages is not mistaken for a repeat.
int WebhookStore::enqueue(const std::vector<Item> &items)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        throw std::runtime_error("the webhook queue is not open");
    Transaction transaction(m_db);
    int queued = 0;
    for (const Item &item : items) {
        if (!item.mensagemId.empty() && !insertHistory(item))
            continue;
        if (item.alvos.empty())
            continue;
        const WebhookEvent &e = item.event;
        m_insertEvent->bind(1, e.id)
            .bind(2, e.tipo)
            .bind(3, e.hora)
            .bind(4, e.criadoMs)
            .bind(5, e.dados);
        m_insertEvent->run();
        // Must be read right after the event insert, since a history insert also sets the last
        // rowid. The delivery inserts leave it alone, as entregas has no rowid.
        const std::int64_t seq = sqlite3_last_insert_rowid(m_db);
        // The age limit first counts from the event's creation; `inicio` changes only on a resend.
        for (const QString &alvo : item.alvos)
            m_insertDelivery->bind(1, alvo.toStdString()).bind(2, seq).bind(3, e.criadoMs).run();
        ++queued;
    }
    transaction.commit();
    return queued;
}

// Rows whose next attempt lies in the future are returned too; the caller compares proximaMs with
// the clock. Filtering them here would let later events overtake the oldest.
std::vector<WebhookStore::Delivery> WebhookStore::pending(const QString &alvo, int limit)
{
    std::lock_guard lock(m_mutex);
    std::vector<Delivery> out;
    if (!m_db)
        return out;
    m_pending->bind(1, alvo.toStdString()).bind(2, std::int64_t(limit));
    while (m_pending->step()) {
        Delivery d;
        d.seq = m_pending->integer(0);
        d.tentativas = int(m_pending->integer(1));
        d.proximaMs = m_pending->integer(2);
        d.inicioMs = m_pending->integer(3);
        d.event = eventFrom(*m_pending, 4);
        out.push_back(std::move(d));
    }
    // SQLite refuses new bindings on a statement that was stepped and not reset, and this one is
    // reused by the next call.
    m_pending->reset();
    return out;
}

void WebhookStore::delivered(const QString &alvo, const std::vector<std::int64_t> &seqs)
{
    std::lock_guard lock(m_mutex);
    // An empty list returns before a transaction is opened, so the worker can flush without
    // checking.
    if (!m_db || seqs.empty())
        return;
    const std::string key = alvo.toStdString();
    Transaction transaction(m_db);
    for (const std::int64_t seq : seqs) {
        m_deleteDelivery->bind(1, key).bind(2, seq).run();
        // With targets A and B, A's delivery removes only its own row; the event goes once B's row
        // is deleted as well.
        m_deleteOrphan->bind(1, seq).run();
    }
    transaction.commit();
}

// The row keeps estado 0 and its seq, so it stays at its place in the queue, and `inicio` is left
// alone so the age goes on counting.
void WebhookStore::retryLater(const QString &alvo, std::int64_t seq, int tentativas,
                              std::int64_t proximaMs, const std::string &erro)
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        m_retry->bind(1, alvo.toStdString())
            .bind(2, seq)
            .bind(3, std::int64_t(tentativas))
            .bind(4, proximaMs)
            .bind(5, erro)
            .run();
}

// Changing estado takes the row out of what pending selects. The event row is kept, because
// failures and resend need it.
void WebhookStore::failed(const QString &alvo, std::int64_t seq, int tentativas,
                          const std::string &erro)
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        m_fail->bind(1, alvo.toStdString())
            .bind(2, seq)
            .bind(3, std::int64_t(tentativas))
            .bind(4, erro)
            .run();
}

std::vector<WebhookStore::Failure> WebhookStore::failures(std::int64_t afterSeq, int limit)
{
    std::lock_guard lock(m_mutex);
    std::vector<Failure> out;
    if (!m_db)
        return out;
    SqliteStatement s(m_db, "SELECT d.alvo, d.seq, d.tentativas, d.erro, e.id, e.tipo, e.hora, "
                            "e.criado, e.dados FROM entregas d JOIN eventos e ON e.seq = d.seq "
                            "WHERE d.estado = 1 AND d.seq > ?1 ORDER BY d.seq, d.alvo LIMIT ?2");
    s.bind(1, afterSeq).bind(2, std::int64_t(limit));
    while (s.step()) {
        Failure f;
        f.alvo = QString::fromStdString(s.text(0));
        f.seq = s.integer(1);
        f.tentativas = int(s.integer(2));
        f.erro = s.text(3);
        f.event = eventFrom(s, 4);
        out.push_back(std::move(f));
    }
    return out;
}

// The rows keep their seq, so resent events come before newer ones in pending. Attempts go back to
// 0 and `inicio` becomes now; with the old start, an event failed for its age would fail again at
// its first retry.
int WebhookStore::resend(const QString &alvo, const std::string &eventoId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    SqliteStatement s(m_db, "UPDATE entregas SET estado = 0, tentativas = 0, proxima = 0, "
                            "inicio = ?3, erro = '' WHERE estado = 1 "
                            "AND (?1 = '' OR alvo = ?1) "
                            "AND (?2 = '' OR seq IN (SELECT seq FROM eventos WHERE id = ?2))");
    s.bind(1, alvo.toStdString()).bind(2, eventoId).bind(3, webhookNowMs());
    s.run();
    return s.changes();
}

// The cursor is exclusive: 0 starts at the oldest entry, and the last cursor received continues
// after it.
std::vector<WebhookStore::HistoryItem> WebhookStore::history(std::int64_t afterCursor, int limit)
{
    std::lock_guard lock(m_mutex);
    std::vector<HistoryItem> out;
    if (!m_db)
        return out;
    SqliteStatement s(m_db, "SELECT cursor, evento, hora, chat, dados FROM mensagens "
                            "WHERE cursor > ?1 ORDER BY cursor LIMIT ?2");
    s.bind(1, afterCursor).bind(2, std::int64_t(limit));
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return out;
}

void WebhookStore::pruneHistory(std::int64_t olderThanMs, int keepAtMost)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    SqliteStatement old(m_db, "DELETE FROM mensagens WHERE criado < ?1");
    old.bind(1, olderThanMs).run();
    // OFFSET skips the newest keepAtMost rows and finds the next one. With cursors 1 to 5 and
    // keepAtMost 3 it finds 2, so 1 and 2 are deleted. With too few rows the subquery is NULL, the
    // comparison is never true and nothing goes. A pruned message is no longer known to enqueue.
    SqliteStatement excess(m_db, "DELETE FROM mensagens WHERE cursor <= "
                                 "(SELECT cursor FROM mensagens ORDER BY cursor DESC "
                                 "LIMIT 1 OFFSET ?1)");
    excess.bind(1, std::int64_t(keepAtMost)).run();
}

std::int64_t WebhookStore::count(const char *table)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    SqliteStatement s(m_db, std::string("SELECT count(*) FROM ") + table);
    return s.step() ? s.integer(0) : 0;
}

WebhookStore::Depth WebhookStore::depth()
{
    std::lock_guard lock(m_mutex);
    Depth out;
    if (!m_db)
        return out;
    SqliteStatement s(m_db, "SELECT estado, count(*) FROM entregas GROUP BY estado");
    while (s.step()) {
        // A state without rows forms no group, so its count keeps the initial 0.
        if (s.integer(0) == kPendente)
            out.pending = s.integer(1);
        else if (s.integer(0) == kFalhou)
            out.failed = s.integer(1);
    }
    return out;
}
