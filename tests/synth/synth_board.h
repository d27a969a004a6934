// A board with the Si5351A on the bus, the tick running and the driver initialised with
// no crystal correction stored, or with the backup domain as a fresh device has it. A bare
// board, not the rig: the chip's crystal is the test's.
#pragma once

#include "bkup/bkup.h"
#include "firmware_board.h"
#include "si5351/si5351.h"
#include "chips/si5351a.h"
#include "tick.h"

class SynthTest : public FirmwareBoardTest
{
protected:
    explicit SynthTest(double crystalHz = vboard::Si5351a::kCrystalHz, bool freshBackupDomain = false)
        : chip(board.add<vboard::Si5351a>(crystalHz)), freshBackupDomain_(freshBackupDomain)
    {
    }

    void SetUp() override
    {
        startTick();
        BKUP_Init();
        if (!freshBackupDomain_)
            BKUP_SaveXtalCorr(0);
        si5351_init();
        chip.clearWrites();
    }

    vboard::Si5351a& chip;

private:
    bool freshBackupDomain_;
};
