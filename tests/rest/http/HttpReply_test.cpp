/*
 * Holds serializeSmall(), the short path for small replies, to the same bytes that the generator
 * of build() gives for the same response, HTTP version and keep-alive flag. generated() drains a
 * generator into a string and serves as the reference. The first test sends near-identical
 * variants through both paths in turn; the second checks that files and bodies above the size
 * limit are turned down with the output string untouched.
 */
#include "rest/http/HttpReply.h"

#include <boost/asio/buffer.hpp>
#include <gtest/gtest.h>

namespace {

// What the generator of build() puts on the wire, whole.
std::string generated(const RestResponse &response, unsigned version, bool keepAlive)
{
    auto generator = HttpReply::build(RestResponse(response), version, keepAlive);
    std::string bytes;
    // The generator may hand out its bytes in several pieces. Each piece is appended at the old
    // end of the string, and consume() then tells the generator how far it got; without that call
    // is_done() would not come true.
    while (!generator.is_done()) {
        boost::beast::error_code error;
        const auto buffers = generator.prepare(error);
        EXPECT_FALSE(error);
        const std::size_t size = boost::asio::buffer_size(buffers);
        const std::size_t at = bytes.size();
        bytes.resize(at + size);
        boost::asio::buffer_copy(boost::asio::buffer(bytes.data() + at, size), buffers);
        generator.consume(size);
    }
    return bytes;
}

} // namespace

// Replies kept per thread must never stand in for one that differs in anything: each variant
// below comes right after the others, twice, and must match what build() sends.
TEST(HttpReply, SmallRepliesAreTheGeneratorsBytesAndNeverAnotherReplys)
{
    RestResponse base;
    base.body = R"({"status":"ok"})";
    std::vector<std::tuple<RestResponse, unsigned, bool>> variants;
    variants.emplace_back(base, 11, true);
    variants.emplace_back(base, 11, false);
    variants.emplace_back(base, 10, false);
    RestResponse other = base;
    other.body = R"({"status":"ko"})";
    variants.emplace_back(other, 11, true);
    other = base;
    other.statusCode = 403;
    variants.emplace_back(other, 11, true);
    other = base;
    other.contentType = "text/plain";
    variants.emplace_back(other, 11, true);
    other = base;
    other.headers = {{"X-A", "1"}};
    variants.emplace_back(other, 11, true);
    // Starts from the variant just added, so the two differ in a single character of a header
    // value.
    other.headers = {{"X-A", "2"}};
    variants.emplace_back(other, 11, true);
    other = base;
    other.statusCode = 204; // no body on the wire
    variants.emplace_back(other, 11, true);
    other = base;
    other.body.assign(HttpReply::kSmallReplyBytes, 'x'); // the largest kept
    variants.emplace_back(other, 11, true);

    // By the second round every variant has been serialized once, so a reply kept from the first
    // round may come back and must still be the right one.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const auto &[response, version, keepAlive] = variants[i];
            // A string that already holds text shows that the reply replaces it and is not
            // appended.
            std::string bytes = "left over";
            ASSERT_TRUE(HttpReply::serializeSmall(response, version, keepAlive, bytes));
            EXPECT_EQ(bytes, generated(response, version, keepAlive))
                << "variant " << i << ", round " << round;
        }
}

TEST(HttpReply, FilesAndLargeBodiesAreLeftToTheGenerator)
{
    std::string bytes = "unchanged";
    RestResponse file;
    file.file = "/etc/hostname";
    EXPECT_FALSE(HttpReply::serializeSmall(file, 11, true, bytes));
    RestResponse large;
    // One byte past the limit; the last variant of the test above sits exactly on it.
    large.body.assign(HttpReply::kSmallReplyBytes + 1, 'x');
    EXPECT_FALSE(HttpReply::serializeSmall(large, 11, true, bytes));
    EXPECT_EQ(bytes, "unchanged");
}
