// What the chat bot costs: the time to take in an unread-messages list of 10,000 chats (new
// contacts, the same list again, then a new message from each), against the time the same
// list takes to parse, and the heap held by 10,000 waiting contacts.
// Run by hand: build/bench/bot_bench
#include "bot/TBotManager.h"
#include "model/TChatList.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kChats = 10000;

QString chatList(int chats, int t)
{
    QString text = QStringLiteral(R"({"result":[)");
    for (int i = 0; i < chats; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QStringLiteral(
                    R"({"id":"55119%1@c.us","isGroup":false,)"
                    R"("messages":[{"id":"m%1","body":"mensagem %1","t":%2,"self":"in",)"
                    R"("type":"chat","sender":{"id":"55119%1@c.us","pushname":"Contato %1"}}]})")
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(t);
    }
    return text + QStringLiteral("]}");
}

template <class F> double milliseconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void installHandler(TBotManager &gestor)
{
    // The main window's rule, so a list pays for what the program does with each interaction.
    gestor.OnInteracao = [](TBotConversa *c) {
        if (c->Situacao() == saNova && TBotManager::RespostaNumerica(c->Resposta))
            c->setSituacao(saFinalizada);
    };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString primeira = chatList(kChats, 1700000000);
    const QString segunda = chatList(kChats, 1700000001);
    std::unique_ptr<TChatList> lista1, lista2;
    const std::size_t semLista = heapInUse();
    const double parse = milliseconds([&] { lista1 = std::make_unique<TChatList>(primeira); });
    const std::size_t heapLista = heapInUse() - semLista;
    lista2 = std::make_unique<TChatList>(segunda);
    int lidas = 0;
    const auto marcar = [&](const QString &) { ++lidas; };

    TBotManager gestor; // Simultaneos 200: 9,800 wait
    installHandler(gestor);
    const double novos = milliseconds([&] { gestor.AdministrarChatList(marcar, *lista1); });
    const double repetida = milliseconds([&] { gestor.AdministrarChatList(marcar, *lista1); });
    const double respostas = milliseconds([&] { gestor.AdministrarChatList(marcar, *lista2); });
    std::printf("%d chats per list (%d marked read, %zu conversations)\n", kChats, lidas,
                gestor.Conversas().size());
    std::printf("  parsing the list (TChatList)       %9.2f ms\n", parse);
    std::printf("  new contacts (200 served, rest wait)%8.2f ms  %5.2fx parse  %6.2f us/chat\n",
                novos, novos / parse, novos * 1000 / kChats);
    std::printf("  the same list again (no news)      %9.2f ms  %5.2fx parse  %6.2f us/chat\n",
                repetida, repetida / parse, repetida * 1000 / kChats);
    std::printf("  a new message from every contact   %9.2f ms  %5.2fx parse  %6.2f us/chat\n",
                respostas, respostas / parse, respostas * 1000 / kChats);

    // Ending the 200 served conversations promotes 200 waiting ones, each found in order.
    const double encerrar = milliseconds([&] {
        std::vector<TBotConversa *> servidas;
        for (const auto &c : gestor.Conversas())
            if (c->Situacao() == saNova)
                servidas.push_back(c.get());
        for (TBotConversa *c : servidas)
            c->setSituacao(saFinalizada);
    });
    std::printf("  ending 200 served (200 promoted)   %9.2f ms\n", encerrar);

    // The heap held by waiting contacts: every contact waits (Simultaneos 0).
    lista2.reset();
    const std::size_t antes = heapInUse();
    TBotManager espera;
    espera.Simultaneos = 0;
    espera.AdministrarChatList(nullptr, *lista1);
    const std::size_t emEspera = heapInUse() - antes;
    std::printf("%d waiting contacts hold %.2f MiB of heap (%zu bytes each; %.2fx the parsed "
                "list, %.2f MiB)\n",
                kChats, emEspera / 1048576.0, emEspera / kChats, double(emEspera) / heapLista,
                heapLista / 1048576.0);
    return 0;
}
