/*
 * Checks two parts of the panel without starting a server: the parser of the address it listens
 * on, and the store that holds its traces. The address cases pair accepted texts with the host,
 * port and loopback flag they yield, and refused ones with an InputError. The store tests follow a
 * trace from its first reading through finish() to removal, then fill the store to its bound to
 * see which trace gives way.
 */
#include <gtest/gtest.h>

#include "pc/errors.h"
#include "panel/listen_address.h"
#include "panel/trace_store.h"

namespace qorax::panel
{
namespace
{
TEST(ListenAddress, TakesIpv4OrLocalhostWithAPortOnly)
{
    struct Case
    {
        const char* text;
        const char* host; // null: refused
        uint16_t port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8090", "127.0.0.1", 8090, true},
        {"localhost:0", "127.0.0.1", 0, true},
        {"0.0.0.0:8090", "0.0.0.0", 8090, false},
        {"192.168.1.5:65535", "192.168.1.5", 65535, false},
        {"192.168.1.5:65536", nullptr, 0, false},
        {"example.org:8090", nullptr, 0, false},
        {"8090", nullptr, 0, false},
        {"127.0.0.1:", nullptr, 0, false},
        {"127.0.0.1:80a", nullptr, 0, false},
        {"[::1]:8090", nullptr, 0, false},
        {"127.0.0.1:-1", nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A refused text has no parsed address to compare, so the case ends here. Port 0 is
        // accepted while 65536, one above the 16-bit range, is not.
        if (!c.host)
        {
            EXPECT_THROW(parseListenAddress(c.text), InputError);
            continue;
        }
        const ListenAddress at = parseListenAddress(c.text);
        EXPECT_EQ(at.host, c.host);
        EXPECT_EQ(at.port, c.port);
        EXPECT_EQ(at.loopback(), c.loopback);
    }
}

Reading at(double hz) { return Reading{hz, {50, 0}}; }

TEST(TraceStore, AMeasuredTraceFillsInByIndexAndIsPartialUntilWhole)
{
    TraceStore store;
    const int id = store.add("live", Sweep{}, true);
    // The arguments are the trace, the index of the point and the number of points in the whole
    // sweep. Index 2 comes before index 0 to show that position follows the index, not arrival.
    store.setReading(id, 2, 3, at(3e6));
    store.setReading(id, 0, 3, at(1e6));
    Sweep sweep = *store.sweep(id);
    ASSERT_EQ(sweep.points.size(), 2u);
    EXPECT_EQ(sweep.points[0].hz, 1e6) << "in frequency order whatever came first";
    EXPECT_TRUE(sweep.partial);
    EXPECT_FALSE(store.remove(id)) << "not while it is measured";
    store.setReading(id, 1, 3, at(2e6));
    EXPECT_FALSE(store.sweep(id)->partial);
    // Until finish() the trace counts as being measured and cannot be removed; afterwards remove()
    // succeeds and the id finds nothing.
    store.finish(id, *store.sweep(id), false);
    EXPECT_TRUE(store.remove(id));
    EXPECT_FALSE(store.sweep(id));
}

TEST(TraceStore, BeyondItsBoundTheOldestTraceNotMeasuredGoes)
{
    TraceStore store;
    const int measured = store.add("measuring", Sweep{}, true);
    const int oldest = store.add("oldest", Sweep{});
    // Counting starts at 2 for the two traces already added, so the loop fills the store exactly
    // to its bound without pushing anything out.
    for (std::size_t i = 2; i < TraceStore::kMostTraces; i++)
        store.add("file", Sweep{});
    EXPECT_EQ(store.list().size(), TraceStore::kMostTraces);
    // One more than the bound. The trace added first is still being measured and is passed over,
    // so the second one goes.
    const int newest = store.add("newest", Sweep{});
    EXPECT_EQ(store.list().size(), TraceStore::kMostTraces);
    EXPECT_TRUE(store.info(measured));
    EXPECT_FALSE(store.info(oldest));
    EXPECT_TRUE(store.info(newest));
}
} // namespace
} // namespace qorax::panel
