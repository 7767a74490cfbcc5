// The REST API end to end: token check, GetToken and every event with hostile requests.
#include "ApiCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *fault = checkApiRequest(data, size)) {
        std::fprintf(stderr, "api_fuzz: %s\n", fault);
        std::abort();
    }
    return 0;
}
