// Replays every kept input of the request fuzzer (seeds and former crashes) through its check,
// so a fixed fault stays fixed in the ordinary test run.
#include "../../fuzz/RequestCheck.h"

#include <gtest/gtest.h>

TEST(FuzzRegressions, RequestPath)
{
    const auto folder = std::filesystem::path(RZ_SOURCE_DIR) / "fuzz/regressions/request_fuzz";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const char *fault =
            checkRequest(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(fault, nullptr) << entry.path().filename() << ": " << (fault ? fault : "");
        ++replayed;
    }
    EXPECT_GE(replayed, 8);
}
