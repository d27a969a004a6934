#include <gtest/gtest.h>

#include "pc/errors.h"
#include "panel/listen_address.h"
#include "panel/trace_store.h"
#include "panel/reading_spread.h"
#include "pc/quantities.h"

#include <cmath>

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
    store.setReading(id, 2, 3, at(3e6));
    store.setReading(id, 0, 3, at(1e6));
    Sweep sweep = *store.sweep(id);
    ASSERT_EQ(sweep.points.size(), 2u);
    EXPECT_EQ(sweep.points[0].hz, 1e6) << "in frequency order whatever came first";
    EXPECT_TRUE(sweep.partial);
    EXPECT_FALSE(store.remove(id)) << "not while it is measured";
    store.setReading(id, 1, 3, at(2e6));
    EXPECT_FALSE(store.sweep(id)->partial);
    store.finish(id, *store.sweep(id), false);
    EXPECT_TRUE(store.remove(id));
    EXPECT_FALSE(store.sweep(id));
}

TEST(TraceStore, BeyondItsBoundTheOldestTraceNotMeasuredGoes)
{
    TraceStore store;
    const int measured = store.add("measuring", Sweep{}, true);
    const int oldest = store.add("oldest", Sweep{});
    for (std::size_t i = 2; i < TraceStore::kMostTraces; i++)
        store.add("file", Sweep{});
    EXPECT_EQ(store.list().size(), TraceStore::kMostTraces);
    const int newest = store.add("newest", Sweep{});
    EXPECT_EQ(store.list().size(), TraceStore::kMostTraces);
    EXPECT_TRUE(store.info(measured));
    EXPECT_FALSE(store.info(oldest));
    EXPECT_TRUE(store.info(newest));
}
TEST(ReadingSpread, ReachesOverTheRegionOfGammaAndNoFurther)
{
    const auto reading = [](std::complex<double> z, double magSd, double phaseSd) {
        Reading r;
        r.hz = 14e6;
        r.z = z;
        r.gammaMagStdDev = magSd;
        r.gammaPhaseStdDevDeg = phaseSd;
        return r;
    };
    // Single readings: each range is the reading's value.
    const Reading single = reading({30, 20}, 0, 0);
    for (SpreadQuantity q : kSpreadQuantities)
    {
        SCOPED_TRACE(spreadKey(q));
        const SpreadRange range = readingSpread(single, 50, q);
        ASSERT_TRUE(range.low && range.high);
        EXPECT_NEAR(*range.low, *range.high, 1e-9);
    }
    EXPECT_NEAR(*readingSpread(single, 50, SpreadQuantity::R).low, 30, 1e-9);
    EXPECT_NEAR(*readingSpread(single, 50, SpreadQuantity::Phase).low, std::atan2(20, 30) * 180 / M_PI, 1e-9);

    // Every Γ of the region lies within the ranges, and the ranges' ends are reached.
    const Reading spread = reading({30, 20}, 0.05, 4);
    const std::complex<double> gamma = reflection(spread.z, 50);
    for (SpreadQuantity q : {SpreadQuantity::R, SpreadQuantity::X, SpreadQuantity::ZAbs, SpreadQuantity::Phase})
    {
        SCOPED_TRACE(spreadKey(q));
        const SpreadRange range = readingSpread(spread, 50, q);
        double low = INFINITY, high = -INFINITY;
        for (int i = 0; i <= 40; i++)
            for (int j = 0; j <= 40; j++)
            {
                const std::complex<double> g = std::polar(std::abs(gamma) - 0.05 + 0.1 * i / 40,
                                                          std::arg(gamma) + (-4 + 8.0 * j / 40) * M_PI / 180);
                const std::complex<double> z = impedance(g, 50);
                const double v = q == SpreadQuantity::R ? z.real() : q == SpreadQuantity::X ? z.imag()
                                 : q == SpreadQuantity::ZAbs ? std::abs(z) : std::arg(z) * 180 / M_PI;
                low = std::min(low, v);
                high = std::max(high, v);
            }
        EXPECT_NEAR(*range.low, low, 1e-3 * (high - low));
        EXPECT_NEAR(*range.high, high, 1e-3 * (high - low));
    }

    // A match: the SWR from 1, the return loss without a top.
    const Reading matched = reading({50, 0}, 0.02, 10);
    EXPECT_NEAR(*readingSpread(matched, 50, SpreadQuantity::Swr).low, 1, 1e-9);
    EXPECT_NEAR(*readingSpread(matched, 50, SpreadQuantity::Swr).high, swrOf(0.02), 1e-9);
    EXPECT_FALSE(readingSpread(matched, 50, SpreadQuantity::ReturnLoss).high);
    EXPECT_NEAR(*readingSpread(matched, 50, SpreadQuantity::ReturnLoss).low, returnLossDb(0.02), 1e-9);
    // Near an open, the region reaches |Γ| = 1: no top to the SWR, and X far either side.
    const Reading open = reading({5000, 0}, 0.05, 2);
    EXPECT_FALSE(readingSpread(open, 50, SpreadQuantity::Swr).high);
    EXPECT_TRUE(readingSpread(open, 50, SpreadQuantity::Swr).low);
    const SpreadRange x = readingSpread(open, 50, SpreadQuantity::X);
    EXPECT_TRUE(!x.low || *x.low < -1e4);
    EXPECT_TRUE(!x.high || *x.high > 1e4);
}
} // namespace
} // namespace qorax::panel
