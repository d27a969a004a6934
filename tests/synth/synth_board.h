// A board with the Si5351A on the bus, the tick running and the driver initialised with
// no crystal correction stored.
#pragma once

#include "bkup/bkup.h"
#include "firmware_board.h"
#include "si5351/si5351.h"
#include "si5351a.h"
#include "tick.h"

class SynthTest : public FirmwareBoardTest
{
protected:
    explicit SynthTest(double crystalHz = vboard::Si5351a::kCrystalHz) : chip(board.add<vboard::Si5351a>(crystalHz)) {}

    void SetUp() override
    {
        startTick();
        BKUP_Init();
        BKUP_SaveXtalCorr(0);
        si5351_init();
        chip.clearWrites();
    }

    vboard::Si5351a& chip;
};
