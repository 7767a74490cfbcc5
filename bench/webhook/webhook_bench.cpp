// Webhook throughput: events per second raised into the durable queue, events per second
// delivered to a local receiver (goal: at least 2,000/s), and disk bytes per queued event.
#include "support/WebhookReceiver.h"
#include "webhook/WebhookService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

namespace {

WebhookService::Options options(const QString &db, const std::string &url)
{
    WebhookService::Options o;
    o.databasePath = db;
    WebhookTarget t;
    t.section = "Configuracao Webhook";
    t.url = url;
    t.segredo = "bench";
    o.settings.targets = {t};
    o.report = [](const QString &) {};
    return o;
}

nlohmann::json message(int i)
{
    // About the size of a short text message event.
    return {{"id", "3EB0C767D26A" + std::to_string(i)},
            {"chat", "5511988887777@c.us"},
            {"remetente", "5511988887777@c.us"},
            {"nome", "Cliente"},
            {"tipo", "chat"},
            {"texto", "Olá, gostaria de saber o horário de funcionamento de amanhã."},
            {"momento", 1700000000 + i},
            {"grupo", false}};
}

qint64 folderBytes(const QString &db)
{
    qint64 total = 0;
    for (const char *suffix : {"", "-wal", "-shm"})
        total += QFileInfo(db + suffix).size();
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString db = dir.filePath("Webhook.db");
    WebhookReceiver receiver;

    // 1. Raising with the receiver down: the cost of the durable write alone.
    receiver.stop();
    double raisePerSecond = 0;
    {
        WebhookService service(options(db, receiver.url()));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < events; ++i)
            service.raise("mensagem", message(i));
        raisePerSecond = events * 1000.0 / std::max<qint64>(1, timer.elapsed());
    }
    const qint64 bytes = folderBytes(db); // closed: the WAL is folded into the file

    // 2. Delivering the queued backlog once the receiver is up.
    // The first event waits out the back-off of its failed attempt in step 1, so the rate is
    // taken from the first delivery on; the wait before it is printed on its own.
    receiver.start();
    QElapsedTimer timer;
    timer.start();
    WebhookService service(options(db, receiver.url()));
    if (!receiver.waitForCount(1, std::chrono::minutes(1)))
        return 1;
    const qint64 firstMs = timer.restart();
    if (!receiver.waitForCount(size_t(events), std::chrono::minutes(5))) {
        std::fprintf(stderr, "only %zu of %d delivered\n", receiver.count(), events);
        return 1;
    }
    const double backlogPerSecond = (events - 1) * 1000.0 / std::max<qint64>(1, timer.elapsed());

    // 3. Raising and delivering at the same time (the live case).
    const size_t before = receiver.count();
    timer.restart();
    for (int i = 0; i < events; ++i)
        service.raise("mensagem", message(i));
    if (!receiver.waitForCount(before + size_t(events), std::chrono::minutes(5)))
        return 1;
    const double livePerSecond = events * 1000.0 / std::max<qint64>(1, timer.elapsed());

    std::printf("events: %d\n", events);
    std::printf("raised into the queue:        %8.0f events/s\n", raisePerSecond);
    std::printf("delivered, queued backlog:    %8.0f events/s (goal 2000: %.1fx)\n",
                backlogPerSecond, backlogPerSecond / 2000.0);
    std::printf("first delivery after restart:  %8lld ms (back-off of its failed attempt)\n",
                static_cast<long long>(firstMs));
    std::printf("delivered, raised live:       %8.0f events/s (goal 2000: %.1fx)\n", livePerSecond,
                livePerSecond / 2000.0);
    std::printf("disk per queued event:        %8.0f bytes (body %zu bytes)\n",
                double(bytes) / events, WebhookEvent::make("mensagem", message(0)).body().size());
    std::printf("connections opened:           %8zu\n", receiver.connectionsSeen());
    return 0;
}
