#pragma once

class RAdivov;

// Logs WhatsApp out, closes the browser and restarts the program with an empty browser profile
// (ApplicationRestart says how). UI thread only; a second call while one runs does nothing.
void ReiniciarAplicacao();
// The same with the engine given (none: nothing to log out).
void ReiniciarAplicacao(RAdivov *engine);
