// How long an unread-messages answer takes to become a TChatList, by list size (console log
// off and on). Run by hand: build/bench/chat_list_bench
#include "model/ConsoleLog.h"
#include "model/TChatList.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

QString chatList(int chats)
{
    QString text = QStringLiteral(R"({"result":[)");
    for (int i = 0; i < chats; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QStringLiteral(R"({"id":"55119%1@c.us","kind":"chat","tcToken":{"a":1},)"
                               R"("contact":{"id":"55119%1@c.us","name":"Contato %1"},)"
                               R"("messages":[{"id":"m%1","body":"mensagem %1","t":1700000000,)"
                               R"("chat":{"id":"x"},"mediaData":{"type":"x"},)"
                               R"("sender":{"id":"55119%1@c.us","pushname":"P"}}]})")
                    .arg(i);
    }
    return text + QStringLiteral("]}");
}

double millisecondsPerList(const QString &text, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        TChatList list(text);
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    for (const bool logging : {false, true}) {
        const QString logFolder = folder.path() + QStringLiteral("/");
        ConsoleLog::setSettingsProvider([=] { return ConsoleLogSettings{logFolder, logging}; });
        for (const int chats : {1, 50, 1000}) {
            const QString text = chatList(chats);
            std::printf("log %-3s %5d chats (%7lld bytes): %8.3f ms per list\n",
                        logging ? "on" : "off", chats, static_cast<long long>(text.toUtf8().size()),
                        millisecondsPerList(text, chats >= 1000 ? 5 : 50));
        }
    }
    ConsoleLog::setSettingsProvider({});
    return 0;
}
