#include "image_rig.h"

#include "firmware_image.h"

using namespace vboard;

namespace
{
qorax_sim::InstrumentConfig idealLoad()
{
    qorax_sim::InstrumentConfig config;
    config.load = "r:75";
    config.idealFrontEnd = true;
    return config;
}

CortexM3* loadImage(Board& board, Firmware firmware)
{
    return firmware == Firmware::Image ? &board.add<CortexM3>(ElfImage(QORAX_IMAGE_ELF)) : nullptr;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

ImageRig::ImageRig(Firmware firmware)
    : board(firmware == Firmware::Native ? qorax_host::withFirmware() : BoardOptions{}),
      core(loadImage(board, firmware)), instrument(board, idealLoad())
{
    instrument.storeIdealTouchCalibration();
}

void ImageRig::hold(int x, int y, uint64_t ms)
{
    instrument.touch().press(x, y, board.now(), millis(ms));
    board.runFor(millis(ms + 500));
}

void ImageRig::toWindowCycle()
{
    board.boot();
    board.runFor(millis(2000));
    hold(60, 225, 150);
    board.runFor(millis(3000)); // the panoramic window's title, then its grid, drawn slowly on the chip
}

void ImageRig::toRemoteControl()
{
    // The measurement window measures between its looks at the panel: a finger stays
    // until it is seen.
    for (int window = 0; window < 3; window++)
        hold(60, 225, 1500);
    board.runFor(millis(1000)); // the remote-control window's pause before it reads
}

std::string ImageRig::command(const std::string& line, Picos limit)
{
    Usart3& serial = instrument.serial();
    serial.clearTransmitted();
    serial.receive(line + "\r");
    auto answered = [&] {
        const auto& sent = serial.transmitted();
        if (sent.empty() || sent.back().value != '\r')
            return false;
        const std::string text = serial.transmittedText();
        return text == "OK\r" || text == "ERROR\r" || endsWith(text, "\rOK\r") || endsWith(text, "\rERROR\r") ||
               endsWith(text, "AA-170 201\r");
    };
    board.runUntil(answered, limit);
    return serial.transmittedText();
}
