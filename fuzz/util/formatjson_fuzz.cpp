// Arbitrary text, deep nesting included, into FormatJsonText.
#include "FormatJsonCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *fault = checkFormatJson(data, size)) {
        std::fprintf(stderr, "formatjson_fuzz: %s\n", fault);
        std::abort();
    }
    return 0;
}
