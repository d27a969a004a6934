// The power-cut lab: every store of calibration data is cut short by a power failure at
// its flash steps in turn, and at the next power-on the firmware must use nothing
// half-written and must still have everything valid that the store leaves alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "rig.h"
#include "calibration_rig.h"
#include "calibration_writer.h"
#include "analog/front_end_errors.h"
#include "osl/osl_cal.h"
#include "osl/osl_scan.h"
#include "window/TouchScreenCalibration.h"

using namespace vboard;

// Bit for bit, where std::vector's comparison finds it.
static bool operator==(const OSL_ERRCORR& a, const OSL_ERRCORR& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

namespace
{
constexpr int kFileB = 1; // the file the open-short-load stores work on
constexpr uint32_t kTermBytes = 24;
constexpr unsigned kHalfWordsPerRecord = 12;
constexpr OSL_ERRCORR kNeutral = {1.0f, 0.0f};

// ---- What the firmware makes of a device's storage at power-on ------------------------

using Bytes = std::vector<uint8_t>;

Bytes bytesAt(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

// The touch record if it counts, the ADC-path correction of each grid point, and the
// error terms of each file that corrects.
struct Judged
{
    std::optional<Bytes> touch;
    std::vector<OSL_ERRCORR> adc;
    std::array<std::optional<Bytes>, 3> files;
};

Judged judge(const PersistentState& state)
{
    Rig rig(driverRig(state));
    Judged j;
    if (TSCAL_IsCalibrated())
        j.touch = bytesAt(TOUCH_cal, sizeof(TSCAL_PARAMS));
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        j.adc.push_back(OSL_GetADCCorrection(GetCalFreqByIdx(idx)));
    const COMPLEX probe = {0.3f, -0.2f};
    for (int file = 0; file < 3; file++)
    {
        OSL_Select(file);
        const COMPLEX g = OSL_CorrectG(1000000, probe);
        if (g.re == probe.re && g.im == probe.im)
            continue;
        Bytes terms;
        const S_OSLDATA* records = reinterpret_cast<const S_OSLDATA*>(uintptr_t{oslFile[file]});
        for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        {
            const Bytes r = bytesAt(&records[idx], kTermBytes);
            terms.insert(terms.end(), r.begin(), r.end());
        }
        j.files[file] = terms;
    }
    return j;
}

// What is used after a cut is what was there before the store or what the whole store
// leaves; where the whole store changes nothing, the cut changes nothing either.
template <typename T>
void expectBeforeOrComplete(const T& after, const T& before, const T& complete, const std::string& what)
{
    if (before == complete)
        EXPECT_TRUE(after == before) << what << " was lost";
    else
        EXPECT_TRUE(after == before || after == complete) << what << " is half-written";
}

void expectSound(const Judged& after, const Judged& before, const Judged& complete, const std::string& cut)
{
    // A calibration that does not count is asked for again at power-on.
    if (after.touch || before.touch == complete.touch)
        expectBeforeOrComplete(after.touch, before.touch, complete.touch, cut + ": the touch record");
    const bool adcRewritten = !(before.adc == complete.adc);
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        if (!(adcRewritten && after.adc[idx] == kNeutral))
            expectBeforeOrComplete(after.adc[idx], before.adc[idx], complete.adc[idx],
                                   cut + ": the ADC-path entry " + std::to_string(idx));
    }
    for (int file = 0; file < 3; file++)
    {
        if (after.files[file] || before.files[file] == complete.files[file])
            expectBeforeOrComplete(after.files[file], before.files[file], complete.files[file],
                                   cut + ": file " + std::to_string(file));
    }
}

// ---- The device before a store ----------------------------------------------------------

COMPLEX c(float re, float im) { return {re, im}; }

void writeErrorTerms(int file)
{
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        const float t = static_cast<float>(idx) / OSL_TOTAL_ENTRIES + file;
        ASSERT_TRUE(storeErrorTerms(file, idx, c(0.03f * t, -0.02f), c(0.01f, 0.02f * t), c(-0.9f, 0.1f * t)));
    }
    ASSERT_TRUE(markFileValid(file));
}

// Readings of standards 0 (short) to `count` - 1 in file B, with the marker the first scan
// after a clear leaves.
void writeReadings(int count)
{
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        ASSERT_TRUE(storeReadings(kFileB, idx, arbitraryReadings(idx), count)) << idx;
    ASSERT_TRUE(programWord(oslFile[kFileB] + 24, 0xFFFFFFFEu));
}

// A calibrated panel, a table of the ADC paths from before the scan marked itself, files
// A and C valid, and file B as the store expects it.
PersistentState device(int fileBReadings)
{
    Rig rig{driverRig()};
    rig.instrument.storeIdealTouchCalibration();
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        const PathMismatch m = pathMismatch(GetCalFreqByIdx(idx));
        EXPECT_TRUE(storeAdcCorrection(idx, static_cast<float>(1.0 / m.gain), static_cast<float>(m.phaseRad)));
    }
    writeErrorTerms(0);
    writeErrorTerms(2);
    if (fileBReadings < 0)
        writeErrorTerms(kFileB);
    else if (fileBReadings > 0)
        writeReadings(fileBReadings);
    return rig.board.persistentState();
}

// ---- The stores ----------------------------------------------------------------------------

struct Cut
{
    FlashOp op;
    unsigned nth;
};

std::string describe(const Cut& cut)
{
    return std::string(cut.op == FlashOp::Erase ? "erase " : "half-word ") + std::to_string(cut.nth);
}

// The flash steps a store took and the storage it left.
struct Outcome
{
    unsigned erases = 0, programs = 0;
    PersistentState state;
};

Outcome runOperation(const PersistentState& before, int (*operation)(), std::optional<Cut> cut)
{
    Rig rig(driverRig(before));
    rig.startDrivers();
    rig.instrument.setJumper(operation == OSL_ScanADCCorrection ? Jumper::Calibration : Jumper::Normal);
    OSL_Select(kFileB);
    if (cut)
    {
        rig.board.flash().injectFault(cut->op, cut->nth, FlashFault::PowerCut);
        EXPECT_THROW(operation(), PowerOff) << describe(*cut);
    }
    else
        EXPECT_EQ(operation(), 1);
    return {rig.board.flash().erases(), rig.board.flash().programs(), rig.board.persistentState()};
}

// The touch calibration window, with its four corners tapped.
Outcome runTouchCalibration(const PersistentState& before, std::optional<Cut> cut)
{
    CalibrationRig rig(TouchPanel{}, before);
    if (cut)
        rig.board.flash().injectFault(cut->op, cut->nth, FlashFault::PowerCut);
    rig.tapTargets();
    EXPECT_EQ(!rig.board.running(), cut.has_value()) << "the window runs until power-off";
    return {rig.board.flash().erases(), rig.board.flash().programs(), rig.board.persistentState()};
}

// Each cut runs the store again from its start. A scan's points repeat one path of 601
// measurements, so cutting at each of its 2,400 half-words takes most of an hour: the points
// are cut at each half-word of the first three, the computation's records at each of a
// few, and every other step of every store at each. QORAX_POWER_CUTS=all in the
// environment cuts at every step of every store.
struct Store
{
    const char* name;
    int fileBReadings;                // -1: valid error terms, else how many standards are scanned
    int (*operation)();               // null: the touch calibration window
    bool everyStep;                   // cut at each of them
    unsigned leadingPrograms;         // a scan's half-words before its first point's
    std::vector<unsigned> cutRecords; // the computation's records cut at each half-word
};

void PrintTo(const Store& s, std::ostream* os) { *os << s.name; }

bool everyCutAsked()
{
    const char* cuts = std::getenv("QORAX_POWER_CUTS");
    return cuts != nullptr && std::string(cuts) == "all";
}

bool cutsProgram(const Store& s, unsigned n, unsigned total)
{
    if (s.everyStep || everyCutAsked() || n + 2 > total) // the last word is a marker
        return true;
    if (!s.cutRecords.empty())
    {
        for (unsigned r : s.cutRecords)
            if ((n - 1) / kHalfWordsPerRecord == r)
                return true;
        return false;
    }
    return n <= s.leadingPrograms + 4 * 3;
}

std::vector<Cut> cutsOf(const Store& s, const Outcome& whole)
{
    std::vector<Cut> cuts;
    for (unsigned n = 1; n <= whole.erases; n++)
        cuts.push_back({FlashOp::Erase, n});
    for (unsigned n = 1; n <= whole.programs; n++)
        if (cutsProgram(s, n, whole.programs))
            cuts.push_back({FlashOp::Program, n});
    return cuts;
}

class PowerCutLab : public ::testing::TestWithParam<Store>
{
protected:
    Outcome run(const PersistentState& before, std::optional<Cut> cut)
    {
        const Store& s = GetParam();
        return s.operation ? runOperation(before, s.operation, cut) : runTouchCalibration(before, cut);
    }
};

TEST_P(PowerCutLab, NextPowerOnUsesNothingHalfWrittenAndLosesNothingValid)
{
    const Store& s = GetParam();
    const PersistentState before = device(s.fileBReadings);
    const Outcome whole = run(before, std::nullopt);
    const Judged judgedBefore = judge(before);
    const Judged judgedComplete = judge(whole.state);
    const std::vector<Cut> cuts = cutsOf(s, whole);
    ASSERT_FALSE(cuts.empty());
    for (const Cut& cut : cuts)
    {
        const Outcome cutShort = run(before, cut);
        expectSound(judge(cutShort.state), judgedBefore, judgedComplete, describe(cut));
        if (HasFailure())
            return; // one cut's report says enough
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PowerCutLab,
    ::testing::Values(Store{"touch_calibration", -1, nullptr, true, 0, {}},
                      Store{"clearing", -1, OSL_CleanOSL, true, 0, {}},
                      Store{"short_scan", 0, OSL_ScanShort, false, 0, {}},
                      Store{"load_scan", 1, OSL_ScanLoad, false, 0, {}},
                      Store{"open_scan", 2, OSL_ScanOpen, false, 0, {}},
                      // The first records, both sides of a page edge, the last page's first and the last.
                      Store{"computation", 3, OSL_Calculate, false, 0, {0, 1, 63, 64, 300, 576, 600}},
                      Store{"adc_path_scan", -1, OSL_ScanADCCorrection, false, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
