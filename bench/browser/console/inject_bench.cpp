// How long the shipped page script takes from a ready page to a logged-in engine: the page's
// fourth title change (Server_Connected) to Inject_Initialized, which spans the injection of
// js.abr, its self-check, the own number and the contact list. The first login scans the
// simulator's QR code; the later rounds open the logged-in profile again, as a restart does.
// Run by hand: build/bench/inject_bench [rounds]

#include "engine/EngineTestSupport.h"
#include "model/TResultQRCodeClass.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace engine_test;

namespace {

constexpr int kLongWait = 120000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    Environment &environment = Environment::get();
    if (!environment.started()) {
        std::fprintf(stderr, "no usable Chromium\n");
        return 1;
    }
    environment.clearProfile();
    PageSimulator &sim = environment.simulator();

    RAdivov engine;
    engine.Config().AutoDelay = 0;
    QString qrCode;
    QElapsedTimer clock;
    qint64 started = -1, ready = -1, injected = -1;
    engine.OnGetQrCode = [&](QObject *, TResultQRCodeClass *qr) {
        if (qr && !qr->AQrCode.isEmpty())
            qrCode = qr->AQrCode;
    };
    // The status event comes on the UI thread at each change: the moments are exact to it.
    engine.OnGetStatus = [&](QObject *) {
        if (engine.Status() == Server_Connected && ready < 0)
            ready = clock.elapsed();
        if (engine.Status() == Inject_Initialized && injected < 0)
            injected = clock.elapsed();
    };
    engine.setFormQrCodeType(Ft_None);

    std::vector<double> toInject, fromStart;
    std::printf("round  start->ready ms  ready->Inject_Initialized ms\n");
    for (int round = 0; round <= rounds; ++round) {
        started = ready = injected = -1;
        clock.start();
        engine.FormQrCodeStart(true);
        if (round == 0 && (!waitUntil([&] { return !qrCode.isEmpty(); }, kLongWait) ||
                           !sim.waitFor([&] { return sim.scan(); }))) {
            std::fprintf(stderr, "no QR code to scan\n");
            return 1;
        }
        if (!waitUntil([&] { return injected >= 0; }, kLongWait) || ready < 0) {
            std::fprintf(stderr, "round %d: not logged in (status %d)\n", round,
                         int(engine.Status()));
            return 1;
        }
        // Round 0 includes the scan; it is printed but not counted.
        std::printf("%5d  %15lld  %28lld%s\n", round, static_cast<long long>(ready),
                    static_cast<long long>(injected - ready), round == 0 ? "  (with scan)" : "");
        if (round > 0) {
            toInject.push_back(double(injected - ready));
            fromStart.push_back(double(injected));
        }
        engine.Disconnect();
        waitUntil([&] { return engine.Status() == Inject_Destroy; }, kLongWait);
        pump(300);
    }
    std::printf("\nmedian ready->Inject_Initialized %.0f ms (max %.0f), start->Inject_Initialized "
                "%.0f ms, over %d rounds\n",
                median(toInject), *std::max_element(toInject.begin(), toInject.end()),
                median(fromStart), rounds);
    return 0;
}
