// Any bytes on the serial line while the whole firmware runs its window cycle. The first
// byte of an input taps the panel 0 to 3 times at the next-window point first, so bytes
// arrive in every window, queued or read. The firmware must not fault or stop, and what
// it sends stays in the protocol's alphabet: printable text in lines ended by CR, never a
// nan or inf for a reading. One powered device serves every input, as one that is never
// switched off.
#include <cstdint>

#include "fuzz_check.h"
#include "rig.h"

namespace
{
constexpr int kNextWindowX = 60;
constexpr int kNextWindowY = 225;
constexpr vboard::Picos kTapDown = vboard::millis(150);
constexpr vboard::Picos kSettle = vboard::millis(300);
// Long enough for a reply to a line typed last.
constexpr vboard::Picos kAfterTyping = vboard::millis(200);

struct Device
{
    // The start-up screen, then the configuration window.
    Device() { rig.start(vboard::seconds(2)); }

    void tap() { rig.hold(kNextWindowX, kNextWindowY, kTapDown, kSettle); }

    Rig rig;
    vboard::Board& board = rig.board;
    qorax_sim::Instrument& instrument = rig.instrument;
};

bool inAlphabet(const std::string& sent)
{
    for (unsigned char c : sent)
        if (c != '\r' && (c < 32 || c > 126))
            return false;
    return sent.find("nan") == std::string::npos && sent.find("inf") == std::string::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static Device* device = new Device; // lives as long as the process, as the device would
    vboard::Usart3& serial = device->instrument.serial();
    serial.clearTransmitted();
    for (int taps = data[0] % 4; taps > 0; taps--)
        device->tap();
    const vboard::Picos typed = serial.receive(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    device->board.runFor(typed - device->board.now() + kAfterTyping);
    FUZZ_CHECK(device->board.running(), device->board.stopReason());
    FUZZ_CHECK(device->board.faults().empty(), device->board.faults().front());
    FUZZ_CHECK(inAlphabet(serial.transmittedText()), serial.transmittedText());
    return 0;
}
