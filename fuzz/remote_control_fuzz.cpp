// Any bytes a host may type at the remote-control window, checked against the reply rules
// written apart in reply_model: every reply whole, in order, and the one the rules give.
// One powered device serves every input; each input starts from the power-on settings.
#include <cstdint>
#include <memory>

#include "fuzz_check.h"
#include "reply_model.h"
#include "rig.h"
#include "window/protocol.h"

namespace
{
// The receive queue holds 255 bytes: a longer burst typed without waiting loses bytes,
// as on the device, and no rule can say which.
constexpr std::size_t kLongestInput = 240;
// Brings the settings back to the power-on ones from any others that fit.
const std::string kPowerOnSettings = "sw0\rfq10000000\rsw100000\r";
// Ends the input's last line; the ver waits for a sweep that line began.
const std::string kEnd = "\rver\r";
// A sweep whose next line came with it runs to its end, however long: inputs that may
// sweep longer than this are left out.
constexpr uint64_t kMostPoints = 100;
constexpr vboard::Picos kQuiet = vboard::millis(300);
constexpr vboard::Picos kLongest = vboard::seconds(60);

struct Device
{
    Device()
    {
        rig.start();
        FUZZ_CHECK(rig.knock(), "the remote-control window never answered a knock");
    }

    vboard::Usart3& serial() { return rig.serial; }

    // Types `bytes`, then lets the instrument run until it has sent at least `lines` lines
    // and then stayed quiet; returns what it sent.
    std::string exchange(const std::string& bytes, std::size_t lines)
    {
        serial().clearTransmitted();
        const vboard::Picos typed = serial().receive(bytes);
        const vboard::Picos limit = board.now() + kLongest;
        std::size_t seen = 0;
        vboard::Picos lastChange = board.now();
        while (board.now() < limit)
        {
            board.runFor(vboard::millis(20));
            const std::size_t sent = serial().transmitted().size();
            if (sent != seen)
            {
                seen = sent;
                lastChange = board.now();
            }
            const std::string text = serial().transmittedText();
            const auto ended = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
            if (board.now() >= typed && ended >= lines && board.now() - lastChange >= kQuiet)
                break;
        }
        FUZZ_CHECK(board.running(), board.stopReason());
        FUZZ_CHECK(board.faults().empty(), board.faults().front());
        return serial().transmittedText();
    }

    Rig rig{idealRig("r:50", &PROTOCOL_Proc)};
    vboard::Board& board = rig.board;
};

std::string printable(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes)
        if (c == '\r')
            text += "\\r\n";
        else if (c >= 32 && c < 127 && c != '\\')
            text += static_cast<char>(c);
        else
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLongestInput)
        return 0;
    static Device* device = new Device; // lives as long as the process, as the device would
    const std::string settings = device->exchange(kPowerOnSettings, 3);
    FUZZ_CHECK(settings == "OK\rOK\rOK\r", printable(settings));

    const std::string input = std::string(reinterpret_cast<const char*>(data), size) + kEnd;
    replies::ReplyModel model;
    const std::vector<replies::ExpectedReply> expected = model.type(input);
    if (replies::mostPoints(expected) > kMostPoints)
        return 0;
    const std::string output = device->exchange(input, replies::fewestLines(expected));
    FUZZ_CHECK(replies::repliesMatch(expected, output),
               "typed:\n" + printable(input) + "\nexpected:\n" + replies::describe(expected) + "got:\n" + printable(output));
    return 0;
}
