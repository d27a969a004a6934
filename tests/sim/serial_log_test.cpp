/*
 * Checks how SerialLog turns chunks of bytes from two speakers into numbered, time-stamped lines,
 * which since() returns from a given number on. Each speaker has its own open line, so chunks can
 * be cut anywhere and interleave. The last test drives the log past its limits on kept lines and
 * on line length.
 */
#include <gtest/gtest.h>

#include "sim/serial_log.h"

namespace qorax_sim
{
namespace
{
using Speaker = SerialLog::Speaker;
constexpr Speaker kHost = Speaker::Host;
constexpr Speaker kInstrument = Speaker::Instrument;

struct Chunk
{
    Speaker from;
    vboard::Picos at;
    std::string bytes;
};
// A line whose CR has not come yet is expected with ended false. The line number is not listed,
// since it must equal the index.
struct Expected
{
    Speaker from;
    vboard::Picos at;
    std::string text;
    bool ended;
};

TEST(SerialLog, SplitsTheTrafficIntoStampedLines)
{
    // Lines stand in the order of their first bytes, not of their ends. With both speakers byte by
    // byte, "ok" opens at 1 and ends at 6, yet comes before "1", which opens at 2 and ends at 4.
    struct Case
    {
        const char* name;
        std::vector<Chunk> chunks;
        // In the last case the length 5 keeps the trailing zero byte, and the literal is split
        // because \xFFa would be read as one hex escape. A backslash is written doubled, so it
        // can't be mistaken for the start of a written-out byte.
        std::vector<Expected> lines;
    } cases[] = {
        {"a command and its reply",
         {{kHost, 10, "ver\r"}, {kInstrument, 30, "AA-170 201\r"}},
         {{kHost, 10, "ver", true}, {kInstrument, 30, "AA-170 201", true}}},
        {"a line typed byte by byte keeps its first byte's time",
         {{kHost, 5, "f"}, {kHost, 6, "q"}, {kHost, 9, "\r"}},
         {{kHost, 5, "fq", true}}},
        {"CR LF is a line and an empty one, as the instrument takes it",
         {{kHost, 1, "ver\r\n"}},
         {{kHost, 1, "ver", true}, {kHost, 1, "", true}}},
        {"a line stays open while the other speaker sends",
         {{kHost, 1, "ve"}, {kInstrument, 2, "ERROR\r"}, {kHost, 3, "r\r"}},
         {{kHost, 1, "ver", true}, {kInstrument, 2, "ERROR", true}}},
        {"a command typed during a reply",
         {{kInstrument, 1, "13.556000,39.87,50.16"}, {kHost, 2, "of"}, {kInstrument, 3, "\r"}, {kHost, 4, "f\r"}},
         {{kInstrument, 1, "13.556000,39.87,50.16", true}, {kHost, 2, "off", true}}},
        {"both speakers byte by byte",
         {{kHost, 1, "o"}, {kInstrument, 2, "1"}, {kHost, 3, "k"}, {kInstrument, 4, "\r"}, {kInstrument, 5, "2"},
          {kHost, 6, "\r"}, {kInstrument, 7, "\r"}},
         {{kHost, 1, "ok", true}, {kInstrument, 2, "1", true}, {kInstrument, 5, "2", true}}},
        {"a line ended while the other's is open",
         {{kInstrument, 1, "OK"}, {kHost, 2, "\r"}, {kInstrument, 3, "\r"}},
         {{kInstrument, 1, "OK", true}, {kHost, 2, "", true}}},
        {"bytes that are no text are written out",
         {{kInstrument, 1, std::string("\x01\\\xFF" "a\x00", 5)}},
         {{kInstrument, 1, "\\x01\\\\\\xFFa\\x00", false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerialLog log;
        for (const Chunk& chunk : c.chunks)
            log.add(chunk.from, chunk.at, chunk.bytes);
        const std::vector<SerialLog::Line> lines = log.since(0);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); i++)
        {
            EXPECT_EQ(lines[i].number, i);
            EXPECT_EQ(lines[i].from, c.lines[i].from);
            EXPECT_EQ(lines[i].at, c.lines[i].at);
            EXPECT_EQ(lines[i].text, c.lines[i].text);
            EXPECT_EQ(lines[i].ended, c.lines[i].ended);
        }
    }
}

TEST(SerialLog, AReaderAsksFromTheLineItSawLast)
{
    SerialLog log;
    log.add(kHost, 1, "ver\r");
    log.add(kInstrument, 2, "AA-17");
    // The open line is handed out as well. It may grow later, so a reader asks again with the
    // number of the last line it saw, not the one after.
    ASSERT_EQ(log.since(1).size(), 1u);
    log.add(kInstrument, 3, "0 201\rOK\r");
    const auto lines = log.since(1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "AA-170 201");
    EXPECT_EQ(lines[1].text, "OK");
    // Numbers 0 to 2 are in use; asking for the next one gives nothing.
    EXPECT_TRUE(log.since(3).empty());
}

TEST(SerialLog, KeepsTheNewestLinesAndCutsLongOnes)
{
    SerialLog log;
    log.add(kHost, 0, "of");
    for (std::size_t i = 0; i < SerialLog::kKeptLines + 5; i++)
        log.add(kInstrument, i, "OK\r");
    auto lines = log.since(0);
    ASSERT_EQ(lines.size(), SerialLog::kKeptLines);
    EXPECT_EQ(lines.front().number, 6u);
    // A line still growing when it is forgotten goes on as a new one.
    log.add(kHost, 2000, "f\r");
    lines = log.since(0);
    EXPECT_EQ(lines.back().text, "f");
    EXPECT_EQ(lines.back().at, 2000);

    SerialLog longLine;
    // The first kLongestLine bytes fill a line that is left unended, as no CR closed it; the three
    // left over start another, which the CR ends.
    longLine.add(kInstrument, 0, std::string(SerialLog::kLongestLine + 3, 'x') + "\r");
    lines = longLine.since(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), SerialLog::kLongestLine);
    EXPECT_FALSE(lines[0].ended);
    EXPECT_EQ(lines[1].text, "xxx");
    EXPECT_TRUE(lines[1].ended);
}
} // namespace
} // namespace qorax_sim
