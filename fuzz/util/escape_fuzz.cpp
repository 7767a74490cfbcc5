// Arbitrary text (UTF-8) into EscapeScriptText, as message bodies reach the page templates.
#include "EscapeScriptCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *fault = checkEscapeScriptText(data, size)) {
        std::fprintf(stderr, "escape_fuzz: %s\n", fault);
        std::abort();
    }
    return 0;
}
