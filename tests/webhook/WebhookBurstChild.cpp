// Stand-in for the gateway in the crash tests: raises a burst of incoming messages into the
// webhook queue, telling on standard output how many are stored, then waits until every one
// has been delivered. The page keeps reporting unread messages until they are read, so a
// restarted child raises the whole burst again, as the gateway would hear it again.
//
// webhook_burst_child <database> <receiver url> <messages>
#include "webhook/WebhookService.h"

#include <QCoreApplication>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <database> <url> <messages>\n", argv[0]);
        return 2;
    }
    WebhookTarget target;
    target.section = "Configuracao Webhook";
    target.url = argv[2];
    target.segredo = "burst";
    WebhookService::Options options;
    options.databasePath = QString::fromLocal8Bit(argv[1]);
    options.settings.targets = {target};
    options.timing.retryBaseMs = 20;
    options.timing.retryCapMs = 200;
    WebhookService service(options);

    const int total = std::atoi(argv[3]);
    constexpr int kPerAnswer = 10; // messages in one unread-messages answer
    for (int first = 0; first < total; first += kPerAnswer) {
        std::vector<WebhookMessages::Message> answer;
        for (int i = first; i < std::min(total, first + kPerAnswer); ++i)
            answer.push_back({"msg-" + std::to_string(i),
                              "5511999990000@c.us",
                              {{"n", i}, {"texto", "mensagem " + std::to_string(i)}}});
        if (!service.raiseMessages(answer))
            return 1;
        std::printf("stored %d\n", std::min(total, first + kPerAnswer));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (service.store().count("entregas") > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("done\n");
    return 0;
}
