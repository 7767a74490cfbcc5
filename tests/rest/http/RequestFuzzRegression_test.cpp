// Replays every kept input of the request fuzzer (seeds and former crashes) through its check,
// so a fixed fault stays fixed in the ordinary test run.
#include "../../../fuzz/rest/api/ApiCheck.h"
#include "../../../fuzz/rest/http/RequestCheck.h"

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

TEST(FuzzRegressions, ApiRequests)
{
    const auto folder = std::filesystem::path(RZ_SOURCE_DIR) / "fuzz/regressions/api_fuzz";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const char *fault =
            checkApiRequest(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        EXPECT_EQ(fault, nullptr) << entry.path().filename() << ": " << (fault ? fault : "");
        ++replayed;
    }
    EXPECT_GE(replayed, 15);
    // The seeds reach the engine where they should: the harness is not vacuous.
    const std::string send =
        std::string(1, '\0') +
        "POST /send?destinatario=11912345678&mensagem=x HTTP/1.1\r\nHost: x\r\n"
        "Authorization: Bearer $TOKEN\r\n\r\n";
    EXPECT_EQ(checkApiRequest(reinterpret_cast<const uint8_t *>(send.data()), send.size()),
              nullptr);
    EXPECT_EQ(apicheck::harness().link->operations, 1);
}
