// Arbitrary text into the CSV importer: no crash, no hang, a consistent result.
#include "CsvImportCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *fault = checkCsvImport(data, size)) {
        std::fprintf(stderr, "csv_fuzz: %s\n", fault);
        std::abort();
    }
    return 0;
}
