// Raw bytes into the REST request path: no crash, no file outside the root, valid JSON.
#include "RequestCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *fault = checkRequest(data, size)) {
        std::fprintf(stderr, "request_fuzz: %s\n", fault);
        std::abort();
    }
    return 0;
}
