#include "app/ReiniciarAplicacao.h"

#include "app/ApplicationRestart.h"
#include "app/LoginMarker.h"
#include "app/MainController.h"
#include "engine/RAdivov.h"
#include "util/UiThread.h"

#include <atomic>

namespace {
std::atomic<bool> g_running{false};
} // namespace

void ReiniciarAplicacao()
{
    MainController *controller = MainController::instance();
    ReiniciarAplicacao(controller ? &controller->Inject1() : nullptr);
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
    // Logged out: the next start waits for a login, also where the profile is not deleted.
    LoginMarker::ofProfile().clear();
    if (!ApplicationRestart::restart())
        g_running = false; // nothing was started: a later logout may try again
}
