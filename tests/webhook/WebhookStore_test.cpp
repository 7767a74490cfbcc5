/*
 * Tests the database-backed queue that holds webhook events for several targets. Events go in
 * through enqueue; pending returns one target's open deliveries in order, and each is then closed
 * with delivered, put off with retryLater or set aside with failed, from where resend brings it
 * back. A message history is kept beside the queue, with its own cursor and pruning. The last
 * tests cover reopening the file, replacing one that cannot be used, and the permissions of the
 * database and its journal files.
 */
#include "support/TestFolder.h"
#include "webhook/WebhookStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The number goes into the JSON payload so that numberOf can recognise the event later. Items
// without a mensagem are not taken for repeats of each other, while a repeated mensagem is stored
// once.
WebhookStore::Item item(int n, std::vector<QString> alvos, std::string mensagem = {})
{
    return {WebhookEvent::make("mensagem", {{"n", n}}), std::move(alvos), std::move(mensagem),
            "chat"};
}

int numberOf(const WebhookEvent &e)
{
    return nlohmann::json::parse(e.dados)["n"].get<int>();
}

} // namespace

TEST(WebhookStore, KeepsOnePerTargetQueueInOrderUntilEachTargetHasIt)
{
    TestFolder folder;
    WebhookStore store(folder.file("Webhook.db"));
    ASSERT_TRUE(store.isOpen());
    EXPECT_TRUE(store.problems().isEmpty());
    // The result counts events, not deliveries: three events here make four deliveries, 1 and 2
    // for A, 1 and 3 for B.
    EXPECT_EQ(store.enqueue({item(1, {"A", "B"}), item(2, {"A"}), item(3, {"B"})}), 3);

    auto a = store.pending("A", 10);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(numberOf(a[0].event), 1);
    EXPECT_EQ(numberOf(a[1].event), 2);
    EXPECT_LT(a[0].seq, a[1].seq);
    ASSERT_EQ(store.pending("B", 10).size(), 2u);

    // Event 1 stays until both targets have it.
    store.delivered("A", a[0].seq);
    EXPECT_EQ(store.count("eventos"), 3);
    // The sequence number read from A's queue is valid for B as well, because it belongs to the
    // event. With B's delivery done nothing waits for event 1, and the count drops from 3 to 2.
    store.delivered("B", a[0].seq);
    EXPECT_EQ(store.count("eventos"), 2);

    // The delivery stays in the queue, carrying the attempt count and next time passed in here.
    store.retryLater("A", a[1].seq, 3, 12345, "HTTP 503");
    a = store.pending("A", 10);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].tentativas, 3);
    EXPECT_EQ(a[0].proximaMs, 12345);
}

TEST(WebhookStore, FailedDeliveriesAreListedAndResentByTargetOrEventOrAll)
{
    TestFolder folder;
    WebhookStore store(folder.file("Webhook.db"));
    store.enqueue({item(1, {"A", "B"}), item(2, {"A"}), item(3, {"A"})});
    const auto a = store.pending("A", 10);
    const auto b = store.pending("B", 10);
    store.failed("A", a[0].seq, 4, "HTTP 404");
    store.failed("B", b[0].seq, 1, "HTTP 410");
    store.failed("A", a[2].seq, 2, "timeout");

    // Three failures are expected, one for each failed delivery: event 1 for A, event 1 for B and
    // event 3 for A. The same event is listed once per target.
    auto failures = store.failures(0, 100);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].alvo, "A");
    EXPECT_EQ(failures[0].erro, "HTTP 404");
    EXPECT_EQ(failures[0].tentativas, 4);
    EXPECT_EQ(numberOf(failures[2].event), 3);
    // The cursor pages through them.
    EXPECT_EQ(store.failures(failures[1].seq, 100).size(), 1u);
    // The second argument limits the page size, whatever number of failures remains.
    EXPECT_EQ(store.failures(0, 1).size(), 1u);
    // A failed delivery is not pending: the queue moves on past it.
    ASSERT_EQ(store.pending("A", 10).size(), 1u);
    EXPECT_EQ(numberOf(store.pending("A", 10)[0].event), 2);

    // An empty argument means no restriction: this call picks by target, the next by event id, and
    // the one with both empty takes whatever is left. The three failures thus go back one at a
    // time.
    EXPECT_EQ(store.resend("B", {}), 1);
    EXPECT_EQ(store.resend({}, failures[2].event.id), 1);
    EXPECT_EQ(store.resend({}, "no-such-id"), 0);
    EXPECT_EQ(store.failures(0, 100).size(), 1u);
    EXPECT_EQ(store.resend({}, {}), 1);
    EXPECT_TRUE(store.failures(0, 100).empty());
    const auto again = store.pending("A", 10);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].tentativas, 0); // a resend starts a fresh run of attempts
    // Event 1 was resent last but comes out first, so a resend keeps the event's original place in
    // the queue.
    EXPECT_EQ(numberOf(again[0].event), 1);
}

TEST(WebhookStore, HistoryKeepsEachMessageOncePagedByCursorAndPruned)
{
    TestFolder folder;
    WebhookStore store(folder.file("Webhook.db"));
    // Three items give a count of 2 because the third has no target. It is still recorded in the
    // history, as the pages below show.
    EXPECT_EQ(store.enqueue({item(1, {"A"}, "m1"), item(2, {"A"}, "m2"), item(3, {}, "m3")}), 2);
    // The page reports unread messages again until they are read: no second event.
    EXPECT_EQ(store.enqueue({item(1, {"A"}, "m1"), item(4, {"A"}, "m4")}), 1);
    // Events 1, 2 and 4 are waiting; the repeated m1 added no second delivery.
    EXPECT_EQ(store.pending("A", 10).size(), 3u);

    auto page = store.history(0, 2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(page[0].dados)["n"], 1);
    EXPECT_EQ(page[0].chat, "chat");
    // The cursor of the last entry read starts the next page just after it, so this one holds 3
    // and 4 with no overlap.
    page = store.history(page[1].cursor, 10);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(page[1].dados)["n"], 4);
    EXPECT_TRUE(store.history(page[1].cursor, 10).empty());

    // The first argument is an age limit in time and the second the number of entries to keep. A
    // limit of 0 drops nothing by age, so the newest two, 3 and 4, remain.
    store.pruneHistory(0, 2);
    page = store.history(0, 10);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(page[0].dados)["n"], 3);
    // Here the age limit alone does the work: it lies a second in the future, so every entry is
    // older, although 100 would be allowed to stay.
    store.pruneHistory(webhookNowMs() + 1000, 100);
    EXPECT_TRUE(store.history(0, 10).empty());
}

TEST(WebhookStore, SurvivesReopeningWithItsQueue)
{
    TestFolder folder;
    {
        // The inner scope destroys this store before the second one opens the same file, so the
        // events must come from disk.
        WebhookStore store(folder.file("Webhook.db"));
        store.enqueue({item(1, {"A"}), item(2, {"A"})});
    }
    WebhookStore store(folder.file("Webhook.db"));
    const auto a = store.pending("A", 10);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(numberOf(a[1].event), 2);
    EXPECT_TRUE(QFile::exists(folder.file("Webhook.db-wal")) ||
                QFile::exists(folder.file("Webhook.db")));
}

TEST(WebhookStore, BadFileIsMovedAsideAndAFreshQueueStarts)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> spoil;
    };
    const Case cases[] = {
        {"garbage",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, '\x5a'));
         }},
        {"header then garbage",
         [](const QString &p) {
             {
                 // The store has to be closed before its file is overwritten, hence the extra
                 // block.
                 WebhookStore store(p);
                 std::vector<WebhookStore::Item> many;
                 // Enough events to push the file past 8192 bytes, which is checked below before
                 // the damage is done.
                 for (int i = 0; i < 200; ++i)
                     many.push_back(item(i, {"A"}));
                 store.enqueue(many);
             }
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_GT(f.size(), 8192);
             // The first 4096 bytes stay intact and the rest becomes zeros with the size
             // unchanged, so the file still begins like a database and looking at its start is not
             // enough to reject it.
             f.seek(4096);
             f.write(QByteArray(int(f.size()) - 4096, '\x00'));
         }},
        {"a folder in its place", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const QString path = folder.file("Webhook.db");
        c.spoil(path);
        WebhookStore store(path);
        // After each kind of damage the store still opens, with exactly one problem recorded.
        ASSERT_TRUE(store.isOpen());
        ASSERT_EQ(store.problems().size(), 1);
        EXPECT_TRUE(store.problems()[0].contains("movido para"))
            << store.problems()[0].toStdString();
        // The listing has no type filter, so it also finds the folder moved aside in the last
        // case.
        const QStringList aside = QDir(folder.path()).entryList({"Webhook.db.ilegivel-*"});
        EXPECT_FALSE(aside.isEmpty());
        EXPECT_EQ(store.enqueue({item(1, {"A"})}), 1);
        EXPECT_EQ(store.pending("A", 10).size(), 1u);
    }
}

// The message history is the owner's only: the database and its journal files, whatever the
// umask, and one an older run left readable for all is narrowed when it is opened.
TEST(WebhookStore, DatabaseAndJournalAreTheOwnersOnly)
{
    // The result is masked with 0777, so 01000 can only mean that the file is missing.
    const auto modeOf = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 01000u;
    };
    for (const mode_t mask : {mode_t(022), mode_t(000)}) {
        TestFolder folder;
        const QString db = folder.file("Webhook.db");
        const mode_t old = ::umask(mask);
        {
            WebhookStore store(db);
            ASSERT_TRUE(store.isOpen());
            EXPECT_EQ(store.enqueue({item(1, {"A"})}), 1);
            // Checked while the store is open, because SQLite normally deletes the -wal and -shm
            // files when the last connection closes.
            for (const QString &suffix : {"", "-wal", "-shm"})
                EXPECT_EQ(modeOf(db + suffix), 0600u) << mask << suffix.toStdString();
        }
        ::umask(old);
        ::chmod(QFile::encodeName(db).constData(), 0644);
        // The file was widened to 0644 just before, so opening an existing database has to correct
        // its mode, not only creating one.
        WebhookStore again(db);
        ASSERT_TRUE(again.isOpen());
        EXPECT_EQ(modeOf(db), 0600u);
    }
}
