// The calibration operations' refusals, their flash failures and the error-term
// computation on raw records written straight into a file, without scanning it.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>

#include "calibration_writer.h"
#include "rig.h"
#include "osl/osl_cal.h"
#include "osl/osl_scan.h"

using namespace vboard;
using cf = std::complex<float>;

namespace
{
constexpr int kFile = 1;

// Both views start at the same flash address: raw readings before OSL_Calculate, error terms after
// it, since the computation rewrites the file in place.
const S_OSLTEMP* rawFile() { return reinterpret_cast<const S_OSLTEMP*>(static_cast<uintptr_t>(oslFile[kFile])); }
const S_OSLDATA* termsFile() { return reinterpret_cast<const S_OSLDATA*>(static_cast<uintptr_t>(oslFile[kFile])); }
cf toCf(COMPLEX c) { return {c.re, c.im}; }

// GoogleTest builds a new fixture, and so a new rig, for each test. Cases looped over inside one
// test share a rig, which is why they clear the file between them.
class CalibrationOps : public ::testing::Test
{
protected:
    void SetUp() override { rig.startDrivers(); }

    bool testSignalOn() { return rig.instrument.synth().output(0).enabled; }
    // An unchanged sum across a call shows that it neither erased nor programmed.
    unsigned flashOperations() { return rig.board.flash().erases() + rig.board.flash().programs(); }

    Rig rig{driverRig()};
};

TEST_F(CalibrationOps, WithoutAFileNothingRuns)
{
    // No OSL_Select has run on this rig, so each operation has to give up before it touches the
    // flash or the test signal.
    int (*const operations[])() = {OSL_ScanShort, OSL_ScanLoad, OSL_ScanOpen, OSL_Calculate};
    for (auto op : operations)
    {
        const unsigned before = flashOperations();
        EXPECT_EQ(op(), 0);
        EXPECT_EQ(flashOperations(), before);
    }
    EXPECT_FALSE(testSignalOn());
}

TEST_F(CalibrationOps, AScanDoneSinceTheLastClearIsRefused)
{
    // Each marker is the erased word with one bit cleared: bit 0 for short, bit 1 for load, bit 2
    // for open. Programming it directly stands for a finished scan without running one.
    const struct
    {
        uint32_t marker;
        int (*scan)();
    } cases[] = {{0xFFFFFFFEu, OSL_ScanShort}, {0xFFFFFFFDu, OSL_ScanLoad}, {0xFFFFFFFBu, OSL_ScanOpen}};
    OSL_Select(kFile);
    for (const auto& c : cases)
    {
        // Programming cannot turn a 0 bit back into 1, so 0xFFFFFFFD can follow 0xFFFFFFFE only
        // after an erase.
        ASSERT_EQ(OSL_CleanOSL(), 1);
        ASSERT_TRUE(programWord(oslFile[kFile] + 24, c.marker));
        const unsigned before = flashOperations();
        EXPECT_EQ(c.scan(), 0) << std::hex << c.marker;
        EXPECT_EQ(flashOperations(), before) << std::hex << c.marker;
        EXPECT_FALSE(testSignalOn()) << std::hex << c.marker;
    }
}

// A programming failure at grid point 10: the points before it stay, the rest stays
// erased, no marker, and the test signal stays at the failed point. An ADC-path table
// left so is not used.
TEST_F(CalibrationOps, AProgrammingFailureStopsAScanAtItsPoint)
{
    constexpr int kFailing = 10;
    const uint32_t table = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(errCorr));
    const struct
    {
        const char* scan;
        int (*op)();
        uint32_t base;   // record 0's field
        uint32_t stride; // between records
        unsigned marks;  // half-words programmed before the first point's
    } cases[] = {
        {"short", OSL_ScanShort, oslFile[kFile] + 0, 32, 0},
        {"open", OSL_ScanOpen, oslFile[kFile] + 16, 32, 0},
        {"ADC paths", OSL_ScanADCCorrection, table, 8, 2},
    };
    OSL_Select(kFile);
    for (const auto& c : cases)
    {
        ASSERT_EQ(OSL_CleanOSL(), 1) << "after a failure the flags are cleared first";
        // A point is two floats, four half-words, so the fault hits the first half-word of point
        // 10: programming 41 for short and open, 43 for the ADC paths with their two half-words of
        // mark.
        rig.board.flash().injectFault(FlashOp::Program, c.marks + 4 * kFailing + 1, FlashFault::Error);
        EXPECT_EQ(c.op(), 0) << c.scan;
        // Goes one point past the failure, to 11, to show that the scan stopped there and did not
        // skip ahead.
        for (int idx = 0; idx <= kFailing + 1; idx++)
        {
            const bool written = idx < kFailing;
            EXPECT_EQ(rig.word(c.base + c.stride * idx) != 0xFFFFFFFFu, written) << c.scan << " " << idx;
            EXPECT_EQ(rig.word(c.base + c.stride * idx + 4) != 0xFFFFFFFFu, written) << c.scan << " " << idx;
        }
        EXPECT_EQ(rawFile()[0].state, 0xFFFFFFFFu) << c.scan;
        EXPECT_TRUE(rig.board.flash().locked()) << c.scan;
        EXPECT_TRUE(testSignalOn()) << c.scan;
        // Within the crystal's tolerance, far from the neighbouring points.
        EXPECT_NEAR(rig.instrument.synth().output(0).hz, GetCalFreqByIdx(kFailing), 1e-3 * GetCalFreqByIdx(kFailing))
            << c.scan;
    }
    // The ADC case ran last, so its partly filled table is still in flash. Point 0 was stored, yet
    // the lookup has to return the neutral gain 1 and phase 0.
    const OSL_ERRCORR first = OSL_GetADCCorrection(GetCalFreqByIdx(0));
    EXPECT_EQ(first.mag0, 1.0f);
    EXPECT_EQ(first.phase0, 0.0f);
}

TEST_F(CalibrationOps, AnEraseFailureStopsTheAdcScanBeforeItMeasures)
{
    rig.board.flash().injectFault(FlashOp::Erase, 3, FlashFault::Error);
    EXPECT_EQ(OSL_ScanADCCorrection(), 0);
    // One stored point would add four half-words, so a count of 2 leaves no room for a
    // measurement.
    EXPECT_EQ(rig.board.flash().programs(), 2u) << "only the mark of a scan begun";
    EXPECT_TRUE(rig.board.flash().locked());
    EXPECT_FALSE(testSignalOn());
}

RawReadings idealReadings() { return {toCf(gammaShort), toCf(gammaLoad), toCf(gammaOpen)}; }

// This record holds the standards' ideal values as its readings, which gives error terms known in
// advance: e00 = 0, e11 = 0, de = -1.
constexpr int kIdealIdx = 69;

RawReadings readingsAt(int idx) { return idx == kIdealIdx ? idealReadings() : arbitraryReadings(idx); }

// Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this helper, not the
// calling test.
void writeRawFile(RawReadings (*readings)(int) = readingsAt)
{
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        ASSERT_TRUE(storeReadings(kFile, idx, readings(idx))) << idx;
}

class Computation : public CalibrationOps
{
protected:
    void SetUp() override
    {
        CalibrationOps::SetUp();
        // The computation takes the standards' values of the moment.
        OSL_ROPEN = 99999.0f;
        // Has to come before writeRawFile: record 69 is stored from the gamma values, and they
        // must match the ones OSL_Calculate uses.
        OSL_RecalcLoads();
        OSL_Select(kFile);
        ASSERT_EQ(OSL_CleanOSL(), 1);
        writeRawFile();
    }
};

TEST_F(Computation, TermsSatisfyTheErrorModelForEveryStandard)
{
    ASSERT_EQ(OSL_Calculate(), 1);
    EXPECT_EQ(termsFile()[0].state, OSL_FILE_VALID);
    EXPECT_TRUE(rig.board.flash().locked());

    const cf ideal[3] = {toCf(gammaShort), toCf(gammaLoad), toCf(gammaOpen)};
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        const S_OSLDATA& d = termsFile()[idx];
        const RawReadings r = readingsAt(idx);
        const cf measured[3] = {r.s, r.l, r.o};
        for (int k = 0; k < 3; k++)
        {
            const cf gm = measured[k];
            // The error model, gm = e00 + g * gm * e11 - g * de, is linear in the three terms, so
            // three distinct standards determine them. With the ideal record's terms it reduces to
            // gm = g.
            const cf model = toCf(d.e00) + ideal[k] * gm * toCf(d.e11) - ideal[k] * toCf(d.de);
            EXPECT_LT(std::abs(model - gm), 1e-5f) << "record " << idx << ", standard " << k;
            // The reverse direction: correcting a standard's raw reading at its own grid frequency
            // has to give back its ideal reflection.
            const COMPLEX back = OSL_CorrectG(GetCalFreqByIdx(idx), {gm.real(), gm.imag()});
            EXPECT_LT(std::abs(toCf(back) - ideal[k]), 1e-4f) << "record " << idx << ", standard " << k;
        }
    }
    // Ideal readings: nothing to correct.
    const S_OSLDATA& d = termsFile()[kIdealIdx];
    EXPECT_LT(std::abs(toCf(d.e00)), 1e-6f);
    EXPECT_LT(std::abs(toCf(d.e11)), 1e-6f);
    EXPECT_LT(std::abs(toCf(d.de) - cf(-1.0f, 0.0f)), 1e-6f);
}

TEST_F(Computation, PagesAfterTheLastRecordAreLeftAlone)
{
    // SetUp's OSL_CleanOSL has already erased pages, so only the difference belongs to the
    // computation.
    const unsigned erases = rig.board.flash().erases();
    ASSERT_EQ(OSL_Calculate(), 1);
    // 601 records of 32 bytes take 19232 bytes, which reach into the tenth 2048-byte page; the
    // file has 16.
    EXPECT_EQ(rig.board.flash().erases() - erases, 10u);
    EXPECT_TRUE(rig.erased(oslFile[kFile] + 32 * OSL_TOTAL_ENTRIES, 16 * 2048 - 32 * OSL_TOTAL_ENTRIES));
}

TEST_F(Computation, AFlashFailureLeavesTheFileInvalid)
{
    const struct
    {
        const char* what;
        FlashOp op;
        unsigned nth;
        bool termsStored; // all 601 records rewritten
    } cases[] = {
        {"first page erase", FlashOp::Erase, 1, false},
        {"fourth page erase", FlashOp::Erase, 4, false},
        {"record 100", FlashOp::Program, 12 * 100 + 1, false},
        {"valid marker", FlashOp::Program, 12 * OSL_TOTAL_ENTRIES + 1, true},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(OSL_CleanOSL(), 1) << "after a failure the flags are cleared first";
        writeRawFile();
        rig.board.flash().injectFault(c.op, c.nth, FlashFault::Error);
        EXPECT_EQ(OSL_Calculate(), 0) << c.what;
        EXPECT_NE(termsFile()[0].state, OSL_FILE_VALID) << c.what;
        EXPECT_TRUE(rig.board.flash().locked()) << c.what;
        const RawReadings last = readingsAt(OSL_TOTAL_ENTRIES - 1);
        // The last record starts at byte 19200, in the tenth page. It must keep its raw reading
        // when an earlier page or record fails, and hold terms once only the marker is left to
        // program.
        EXPECT_EQ(rawFile()[OSL_TOTAL_ENTRIES - 1].gshort.re != last.s.real(), c.termsStored) << c.what;
    }
}
// Near the directivity of the bridge, as a 50 ohm load reads at every step.
const cf kFiftyOhmReading(0.035f, 0.012f);

// Readings that do not determine the error terms are refused before anything is erased,
// so the scans stay as they were; readings merely close together still calibrate.
TEST_F(CalibrationOps, ReadingsThatDoNotDetermineTheTermsAreRefused)
{
    const struct
    {
        const char* what;
        RawReadings (*readings)(int);
        bool computed;
    } cases[] = {
        {"one reading for all three", [](int) { return RawReadings{kFiftyOhmReading, kFiftyOhmReading, kFiftyOhmReading}; },
         false},
        {"one load read three times, with noise",
         [](int idx) {
             // The real part steps through -0.0003, 0 and 0.0003 with idx, so short and open
             // differ by at most 0.0006 there and by 0.0004 in the imaginary part.
             const cf noise(3e-4f * static_cast<float>(idx % 3 - 1), 2e-4f);
             return RawReadings{kFiftyOhmReading + noise, kFiftyOhmReading, kFiftyOhmReading - noise};
         },
         false},
        {"one load at one grid point",
         [](int idx) {
             // A single undetermined point among 601 refuses the whole file, and since nothing may
             // be erased, the check has to cover every point before the first page goes.
             return idx == 300 ? RawReadings{kFiftyOhmReading, kFiftyOhmReading, kFiftyOhmReading}
                               : arbitraryReadings(idx);
         },
         false},
        {"short and open 0.05 apart",
         [](int) { return RawReadings{kFiftyOhmReading - 0.025f, kFiftyOhmReading, kFiftyOhmReading + 0.025f}; },
         true},
    };
    OSL_Select(kFile);
    for (const auto& c : cases)
    {
        ASSERT_EQ(OSL_CleanOSL(), 1);
        writeRawFile(c.readings);
        const unsigned before = flashOperations();
        EXPECT_EQ(OSL_Calculate(), c.computed ? 1 : 0) << c.what;
        EXPECT_EQ(termsFile()[0].state == OSL_FILE_VALID, c.computed) << c.what;
        if (!c.computed)
        {
            EXPECT_EQ(flashOperations(), before) << c.what;
            // An exact comparison is right here: the float was stored as it is and must come back
            // bit for bit.
            EXPECT_EQ(rawFile()[0].gopen.re, c.readings(0).o.real()) << c.what;
        }
        EXPECT_TRUE(rig.board.flash().locked()) << c.what;
    }
}
} // namespace
