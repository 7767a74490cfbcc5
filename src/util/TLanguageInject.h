#pragma once

#include <cstdint>

// The engine's language setting (LanguageInject). Farsi has no texts of its own and shows the
// Portuguese ones.
enum TLanguageInject : uint8_t { TL_Portugues_BR, TL_English, TL_Espanol, TL_Farsi };
