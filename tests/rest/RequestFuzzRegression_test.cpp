// Replays every kept input of the request fuzzer (seeds and former crashes) through the same
// harness, so a fixed fault stays fixed in the ordinary test run.
#include "../../fuzz/request_fuzz.cpp"

#include <gtest/gtest.h>

TEST(RequestFuzzRegression, KeptInputsRunClean)
{
    const fs::path folder = fs::path(RZ_SOURCE_DIR) / "fuzz" / "regressions" / "request_fuzz";
    int replayed = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()),
            0);
        ++replayed;
    }
    EXPECT_GE(replayed, 8);
}
