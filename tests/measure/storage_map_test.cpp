// The storage map of the simulator and the tests, against the firmware's own layout: the
// flash pages its views sit on and the backup registers its saves write.
#include <gtest/gtest.h>

#include <cstdint>

#include "bkup/bkup.h"
#include "osl/osl_cal.h"
#include "rig.h"
#include "sim/storage_map.h"

namespace
{
uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The firmware's memory with nothing running: its calls come from the test.
RigOptions idle()
{
    RigOptions options;
    options.firmware = Firmware::None;
    return options;
}

TEST(StorageMap, FlashPagesAreTheFirmwares)
{
    Rig rig(idle()); // the views are set up at power-on
    using namespace qorax_storage;
    EXPECT_EQ(address(s_errCorr), kAdcTable);
    EXPECT_EQ(address(errCorr), kAdcTable);
    EXPECT_EQ(sizeof s_errCorr, kAdcTablePages * kPageBytes);
    const void* files[3][2] = {{s_oslData0, oslData0}, {s_oslData1, oslData1}, {s_oslData2, oslData2}};
    for (int f = 0; f < 3; f++)
    {
        EXPECT_EQ(address(files[f][0]), kCalibrationFiles[f]) << f;
        EXPECT_EQ(address(files[f][1]), kCalibrationFiles[f]) << f;
        EXPECT_EQ(oslFile[f], kCalibrationFiles[f]) << f;
    }
    EXPECT_EQ(sizeof s_oslData0, kFilePages * kPageBytes);
    EXPECT_EQ(address(s_TOUCH_cal), kTouchPage);
    EXPECT_EQ(address(TOUCH_cal), kTouchPage);
    EXPECT_EQ(sizeof s_TOUCH_cal, kPageBytes);
}

TEST(StorageMap, BackupRegistersAreTheFirmwares)
{
    Rig rig(idle());
    BKUP_Init();
    Settings settings = rig.settings();

    BKUP_SaveFMeas(14074000);
    BKUP_SaveFGen(0x00ABCDEF);
    BKUP_SaveF1Span(144000, 7);
    BKUP_SaveXtalCorr(-1234);
    EXPECT_EQ(settings.measurementHz(), 14074000u);
    EXPECT_EQ(settings.generatorHz(), 0x00ABCDEFu);
    EXPECT_EQ(settings.panoramicF1(), 144000u);
    EXPECT_EQ(settings.panoramicSpan(), 7);
    EXPECT_EQ(settings.crystalCorrection(), -1234);

    settings.setMeasurementHz(3500000);
    settings.setGeneratorHz(0x01020304);
    settings.setPanoramic(7000, 3);
    settings.setCrystalCorrection(456);
    EXPECT_EQ(BKUP_LoadFMeas(), 3500000u);
    EXPECT_EQ(BKUP_LoadFGen(), 0x01020304u);
    EXPECT_EQ(BKUP_LoadPanF1(), 7000u);
    EXPECT_EQ(BKUP_LoadSpan(), 3);
    EXPECT_EQ(BKUP_LoadXtalCorr(), 456);
    settings.clearCrystalCorrection();
    EXPECT_EQ(BKUP_LoadXtalCorr(), 0);
}
} // namespace
