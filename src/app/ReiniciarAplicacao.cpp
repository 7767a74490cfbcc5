#include "app/ReiniciarAplicacao.h"

#include "app/ApplicationRestart.h"
#include "app/MainController.h"
#include "engine/RAdivov.h"
#include "util/UiThread.h"

#include <atomic>

namespace {
std::atomic<bool> g_running{false};

// The main window's engine, once the controller owns one (Inject1).
template <typename Controller> RAdivov *engineOf(Controller *controller)
{
    if constexpr (requires { controller->Inject1(); })
        return controller ? &controller->Inject1() : nullptr;
    else
        return nullptr;
}
} // namespace

void ReiniciarAplicacao()
{
    ReiniciarAplicacao(engineOf(MainController::instance()));
}

void ReiniciarAplicacao(RAdivov *engine)
{
    // Disconnect keeps the UI running while it waits, so a second logout may arrive meanwhile.
    if (g_running.exchange(true))
        return;
    if (engine) {
        // A failing logout must not keep the program from coming back with an empty profile.
        UiThread::guarded("ReiniciarAplicacao logout", [engine] { engine->Logtout(); });
        UiThread::guarded("ReiniciarAplicacao disconnect", [engine] { engine->Disconnect(); });
    }
    if (!ApplicationRestart::restart())
        g_running = false; // nothing was started: a later logout may try again
}
