/*
 * Feeds whole request heads, request line included, to readRequestHead and checks either the Host
 * values it hands back or a word of its refusal. Accepted values come back in order, trimmed of
 * blanks around them but otherwise as sent.
 */
#include <gtest/gtest.h>

#include "http/request_head.h"

namespace qorax_http
{
namespace
{
TEST(RequestHead, ReadsHeaderLinesAsSentAndRefusesWhatALibraryCouldReadOtherwise)
{
    using namespace std::string_literals;
    struct Case
    {
        // A std::string and not a char pointer, because one row holds a NUL byte: its s literal
        // keeps the bytes after it.
        std::string head;
        const char* refusal; // a word of it, or null when taken
        // Compared for accepted rows alone; refused rows leave it empty.
        std::vector<std::string> hosts;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:80\r\n", nullptr, {"127.0.0.1:80"}},
        {"GET / HTTP/1.1\r\nHOST:\t127.0.0.1:80 \r\n", nullptr, {"127.0.0.1:80"}},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1%3a80\r\n", nullptr, {"127.0.0.1%3a80"}}, // not decoded
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n", nullptr, {"a", "b"}},
        {"GET / HTTP/1.1\r\nX-Empty:\r\nHost: a\r\n", nullptr, {"a"}},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:80\0.evil.example\r\n"s, "0x00", {}},
        {"GET / HTTP/1.1\r\nHost: a\x1b[2J\r\n", "0x1B", {}},
        {"GET / HTTP/1.1\r\nX: a\nContent-Length: 5\r\n", "bare LF", {}},
        {"GET / HTTP/1.1\nHost: a\r\n", "bare LF", {}},
        {"GET / HTTP/1.1\r\nX: a\rTransfer-Encoding: chunked\r\n", "CR", {}},
        {"GET / HTTP/1.1\r\nX: a\r\n Transfer-Encoding: chunked\r\n", "folded", {}},
        {"GET / HTTP/1.1\r\nContent-Length : 5\r\n", "no header", {}},
        {"GET / HTTP/1.1\r\nno colon\r\n", "no header", {}},
        {"GET / HTTP/1.1\r\n: value\r\n", "no header", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.head);
        const HeadReading reading = readRequestHead(c.head);
        if (!c.refusal)
        {
            // The streamed text is evaluated on failure alone, when there is a refusal to
            // dereference.
            EXPECT_FALSE(reading.refusal) << *reading.refusal;
            EXPECT_EQ(reading.head.values("host"), c.hosts);
            continue;
        }
        // ASSERT, since the next line dereferences the refusal.
        ASSERT_TRUE(reading.refusal);
        EXPECT_NE(reading.refusal->find(c.refusal), std::string::npos) << *reading.refusal;
    }
    // A header without a value must give a list of one empty string, which differs from the empty
    // list of an absent header.
    const HeadReading empty = readRequestHead("POST / HTTP/1.1\r\nOrigin:\r\n");
    EXPECT_EQ(empty.head.values("origin"), std::vector<std::string>{""}) << "an empty Origin is still there";
}
} // namespace
} // namespace qorax_http
