/*
 * Gives display tests names for their controller cases, the set of screen pixels in one colour,
 * saved pictures and direct access to the touch record. Pixels are read from the controller
 * model's picture, position by position. The record is copied as raw bytes to and from the same
 * place in the flash cells, without going through the firmware.
 */
#include "display_rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/png_file.h"
#include "sim/storage_map.h"

using namespace vboard;

std::string controllerName(const ::testing::TestParamInfo<LcdControllerType>& info)
{
    switch (info.param)
    {
    case LcdControllerType::Ili9320:
        return "ILI9320";
    case LcdControllerType::Ssd1289:
        return "SSD1289";
    default:
        return "ILI9325";
    }
}

std::set<Pixel> pixelsOf(const LcdController& lcd, uint16_t color)
{
    std::set<Pixel> found;
    for (int y = 0; y < LcdController::kScreenHeight; y++)
        for (int x = 0; x < LcdController::kScreenWidth; x++)
            if (lcd.content(x, y) == color)
                found.insert({x, y});
    return found;
}

void saveScreenshot(const LcdController& lcd, const std::string& name)
{
    std::filesystem::create_directories("screenshots");
    writePng("screenshots/" + name + ".png", lcd.image());
}

void storeTouchRecord(Board& board, const TSCAL_PARAMS& record)
{
    // kTouchPage is an address, so the flash's base is taken off to index the cells.
    std::memcpy(board.flash().cells() + (qorax_storage::kTouchPage - Flash::kBase), &record, sizeof record);
}

TSCAL_PARAMS storedTouchRecord(Board& board)
{
    TSCAL_PARAMS record;
    std::memcpy(&record, board.flash().cells() + (qorax_storage::kTouchPage - Flash::kBase), sizeof record);
    return record;
}
