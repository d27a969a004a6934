#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "analog/synth_outputs.h"
#include "mcu/board.h"
#include "core/registers.h"

namespace vboard
{
// The synthesizer's registers, by number.
namespace si5351
{
struct DeviceStatus
{
    static constexpr Field LOL_A{"LOL_A", 5}, LOL_B{"LOL_B", 6};
    static constexpr Register reg{0, "device status"};
};
// CLKx_OEB at bit x: set disables the output.
constexpr Register kOutputEnable{3, "output enable control", 0xFF, 0xFF};
// CLKn control at 16 + n.
struct ClockControl
{
    static constexpr Field CLK_IDRV{"CLK_IDRV", 0, 2}, CLK_SRC{"CLK_SRC", 2, 2}, CLK_INV{"CLK_INV", 4},
        MS_SRC{"MS_SRC", 5}, MS_INT{"MS_INT", 6}, CLK_PDN{"CLK_PDN", 7};
    static constexpr uint32_t kOwnMultisynth = 3; // CLK_SRC
    static constexpr Register reg{16, "CLK0 control", 0xFF, CLK_PDN.mask()};
    static constexpr int kCount = 8;
};
// Eight parameter bytes each: PLLA at 26, PLLB at 34; multisynth n at 42 + 8 n.
constexpr Register kPllAParameters{26, "PLLA parameters"};
constexpr Register kMultisynth0Parameters{42, "multisynth 0 parameters"};
constexpr int kParameterBytes = 8;
// In a block: P3[15:8], P3[7:0], then byte 2 R_DIV, DIVBY4 and P1[17:16], P1[15:8],
// P1[7:0], byte 5 P3[19:16] and P2[19:16], P2[15:8], P2[7:0].
struct Block2
{
    static constexpr Field P1_HIGH{"P1[17:16]", 0, 2}, DIVBY4{"MS_DIVBY4", 2, 2}, R_DIV{"R_DIV", 4, 3};
    static constexpr uint32_t kDivideBy4 = 3; // MS_DIVBY4
};
struct Block5
{
    static constexpr Field P2_HIGH{"P2[19:16]", 0, 4}, P3_HIGH{"P3[19:16]", 4, 4};
};
struct PllReset
{
    static constexpr Field PLLA_RST{"PLLA_RST", 5}, PLLB_RST{"PLLB_RST", 7};
    static constexpr Register reg{177, "PLL reset"};
};
constexpr Register kCrystalLoad{183, "crystal internal load capacitance", 0xFF, 0xE4};
}  // namespace si5351

// The Si5351A clock generator on the two-wire bus PB8 (SDA) / PB9 (SCL), with the
// board's pull-up resistors on both lines.
//
// Bus: decodes START, STOP, the address, register pointer and data bytes the way the chip
// does (SDA sampled while SCL is high; a change of SDA while SCL is high is a START or a
// STOP). It acknowledges only address 0x60, by pulling SDA low for the ninth clock, writes
// consecutive registers from the pointer on, and answers reads from the pointer on,
// releasing SDA for the master's ACK (more) or NACK (done). It ignores other addresses
// until the next START and drops a byte cut short by a START or STOP. Whatever it puts
// on SDA appears kOutputDelay after SCL falls, as the chip's data hold time.
//
// Power-up image (the chip's own is not documented): all registers 0x00, except
// register 3 = 0xFF (every output disabled), 16..23 = 0x80 (every output powered down)
// and 183 = 0xE4. Register 0 reads SYS_INIT = 0 and LOL_A / LOL_B (bits 5 / 6) set while
// that PLL is unsettled; 177's reset bits read 0.
//
// Outputs: PLL = crystal x (P1 + 512 + P2 / P3) / 128 from 26..33 (A) or 34..41 (B);
// output = PLL / multisynth ratio / 2^R, the ratio from the output's block (42.. for
// CLK0, 50.. for CLK1, 58.. for CLK2) as (P1 + 512 + P2 / P3) / 128, or (P1 + 512) / 128
// in integer mode (MSx_INT), or 4 with the divide-by-4 bits. A PLL whose parameter
// registers changed is unsettled until its bit in 177 resets it: its outputs then carry
// nothing (hz 0), as do outputs powered down (CLKx_PDN), with unusable parameters
// (P3 = 0) or fed from anything but their own multisynth. An output disabled in register
// 3 still reports the frequency its dividers make. Not modelled: spread spectrum, the
// feedback integer bits, phase offsets, the OEB pin, the crystal's load capacitance.
class Si5351a : public Device, public SynthOutputs
{
public:
    static constexpr uint8_t kAddress = 0x60;
    static constexpr int kSdaPin = 8;
    static constexpr int kSclPin = 9;
    static constexpr double kCrystalHz = 27e6;
    static constexpr Picos kOutputDelay = 300 * kPicosPerNano;
    static constexpr int kOutputs = 3;

    // One write transaction as it crossed the bus: the register pointer and the bytes.
    struct Write
    {
        uint8_t firstRegister;
        std::vector<uint8_t> bytes;
        bool operator==(const Write& o) const { return firstRegister == o.firstRegister && bytes == o.bytes; }
    };

    explicit Si5351a(Board& board, double crystalHz = kCrystalHz);

    // The write transactions since clearWrites(), the last kWriteLog of them: enough for
    // every register of a retune, while a day of retunes leaves the log no longer.
    static constexpr size_t kWriteLog = 64;
    uint8_t reg(int n) const;
    std::vector<Write> writes() const { return {writes_.begin(), writes_.end()}; }
    void clearWrites() { writes_.clear(); }

    double pllRatio(int pll) const;      // 0 when its parameters are unusable
    double multisynthRatio(int ms) const; // 0 when its parameters are unusable
    SynthOutput output(int clk) const override;

private:
    void updateOutputs();
    SynthOutput computeOutput(int clk) const;
    enum class Phase
    {
        Idle,     // no transfer for us: waiting for a START
        Address,  // receiving the address byte
        Pointer,  // receiving the register pointer
        Data,     // receiving register data
        Transmit, // sending register data
    };

    void onSda(bool level);
    void onScl(bool level);
    void start();
    void stop();
    void finishWrite();
    void byteReceived();
    void ackClockEnded();
    void putSda(bool level);
    void store(uint8_t n, uint8_t value);
    static double blockRatio(const uint8_t* block, bool integer);

    Board& board_;
    double crystalHz_;
    std::array<uint8_t, 256> regs_{};
    std::array<bool, 2> pllSettled_{};
    std::array<SynthOutput, kOutputs> outputs_{};
    std::deque<Write> writes_;

    bool sda_ = true;
    bool scl_ = true;
    Phase phase_ = Phase::Idle;
    int clocks_ = 0; // SCL rising edges in the current nine-clock byte frame
    uint8_t shift_ = 0;
    bool reading_ = false;
    bool masterAcked_ = false;
    uint8_t pointer_ = 0;
    Write current_{};
};
} // namespace vboard
