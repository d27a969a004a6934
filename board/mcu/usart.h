#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "board.h"
#include "core/registers.h"

namespace vboard
{
// USART3's registers.
namespace usart
{
struct Sr
{
    static constexpr Field PE{"PE", 0}, FE{"FE", 1}, NE{"NE", 2}, ORE{"ORE", 3}, IDLE{"IDLE", 4}, RXNE{"RXNE", 5},
        TC{"TC", 6}, TXE{"TXE", 7}, LBD{"LBD", 8}, CTS{"CTS", 9};
    static constexpr Register reg{0x00, "SR", bitsOf({PE, FE, NE, ORE, IDLE, RXNE, TC, TXE, LBD, CTS})};
    static constexpr uint32_t kReset = bitsOf({TXE, TC});
    static constexpr uint32_t kClearedByZero = bitsOf({RXNE, TC, LBD, CTS});
};
struct Dr
{
    static constexpr Field DR{"DR", 0, 9};
    static constexpr Register reg{0x04, "DR", DR.mask()};
};
struct Brr
{
    static constexpr Field DIV_Fraction{"DIV_Fraction", 0, 4}, DIV_Mantissa{"DIV_Mantissa", 4, 12};
    static constexpr Register reg{0x08, "BRR", bitsOf({DIV_Fraction, DIV_Mantissa})};
};
struct Cr1
{
    static constexpr Field SBK{"SBK", 0}, RWU{"RWU", 1}, RE{"RE", 2}, TE{"TE", 3}, IDLEIE{"IDLEIE", 4},
        RXNEIE{"RXNEIE", 5}, TCIE{"TCIE", 6}, TXEIE{"TXEIE", 7}, PEIE{"PEIE", 8}, PS{"PS", 9}, PCE{"PCE", 10},
        WAKE{"WAKE", 11}, M{"M", 12}, UE{"UE", 13};
    static constexpr Register reg{
        0x0C, "CR1", bitsOf({SBK, RWU, RE, TE, IDLEIE, RXNEIE, TCIE, TXEIE, PEIE, PS, PCE, WAKE, M, UE})};
};
struct Cr2
{
    static constexpr Field ADD{"ADD", 0, 4}, LBDL{"LBDL", 5}, LBDIE{"LBDIE", 6}, LBCL{"LBCL", 8}, CPHA{"CPHA", 9},
        CPOL{"CPOL", 10}, CLKEN{"CLKEN", 11}, STOP{"STOP", 12, 2}, LINEN{"LINEN", 14};
    static constexpr Register reg{0x10, "CR2", bitsOf({ADD, LBDL, LBDIE, LBCL, CPHA, CPOL, CLKEN, STOP, LINEN})};
};
struct Cr3
{
    static constexpr Field EIE{"EIE", 0}, IREN{"IREN", 1}, IRLP{"IRLP", 2}, HDSEL{"HDSEL", 3}, NACK{"NACK", 4},
        SCEN{"SCEN", 5}, DMAR{"DMAR", 6}, DMAT{"DMAT", 7}, RTSE{"RTSE", 8}, CTSE{"CTSE", 9}, CTSIE{"CTSIE", 10};
    static constexpr Register reg{
        0x14, "CR3", bitsOf({EIE, IREN, IRLP, HDSEL, NACK, SCEN, DMAR, DMAT, RTSE, CTSE, CTSIE})};
};
struct Gtpr
{
    static constexpr Field PSC{"PSC", 0, 8}, GT{"GT", 8, 8};
    static constexpr Register reg{0x18, "GTPR", bitsOf({PSC, GT})};
};
}  // namespace usart

// A byte on the serial line and the moment its stop bit ended.
struct LineByte
{
    uint8_t value;
    Picos at;
};

// USART3 wired to the Bluetooth serial module, which speaks a fixed line format (8N1 at
// `lineBaud`). Transmit: a data register and a shift register; a frame takes ten bit
// times of the rate set in BRR, and each byte reaches the host when its stop bit ends.
// Receive: bytes from the host arrive back to back at the line rate; one that arrives
// while RXNE is still set is lost and sets ORE. The interrupt request follows
// (TCIE & TC) | (TXEIE & TXE) | (RXNEIE & (RXNE | ORE)).
class Usart3 : public Device, public BusDevice
{
public:
    static constexpr uint32_t kBase = 0x40004800;
    static constexpr int kIrq = 39;
    static constexpr uint32_t kModuleBaud = 9600;

    explicit Usart3(Board& board, uint32_t lineBaud = kModuleBaud);
    ~Usart3() override;

    // ---- the host's side of the line ---------------------------------------------------
    // Sends `bytes` back to back, the first start bit at `at` or, while earlier bytes are
    // still on the line, right after them. Returns when the last stop bit ends.
    Picos receive(const std::string& bytes, Picos at);
    Picos receive(const std::string& bytes) { return receive(bytes, board_.now()); }
    // One frame at the line rate.
    Picos lineFrameTime() const;

    const std::vector<LineByte>& transmitted() const { return transmitted_; }
    std::string transmittedText() const;
    void clearTransmitted() { transmitted_.clear(); }
    // Called for every byte as its stop bit ends, for a live host connection.
    void onTransmit(std::function<void(const LineByte&)> sink) { sink_ = std::move(sink); }

    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, uint32_t value, unsigned bytes) override;

private:
    void reset();
    bool enabled(uint32_t direction) const;
    bool speaksTheLineFormat();
    void startFrame();
    void endFrame();
    void arrive(uint8_t byte);
    void scheduleArrival();
    void updateLine();

    Board& board_;
    uint32_t lineBaud_;

    uint32_t sr_ = 0;
    uint32_t cr1_ = 0, cr2_ = 0, cr3_ = 0, brr_ = 0, gtpr_ = 0;
    uint16_t rdr_ = 0, tdr_ = 0;
    bool tcClearArmed_ = false;  // SR read with TC set; a DR write completes the clear
    bool oreClearArmed_ = false; // SR read with ORE set; a DR read completes the clear

    bool shifting_ = false;
    uint8_t shiftValue_ = 0;
    Scheduler::EventId frameEvent_ = 0;

    std::deque<LineByte> incoming_; // bytes on their way from the host, by arrival
    Scheduler::EventId arrivalEvent_ = 0;
    Picos lineFreeAt_ = 0;

    std::vector<LineByte> transmitted_;
    std::function<void(const LineByte&)> sink_;
    uint64_t reportedFormat_ = ~uint64_t{0}; // the mismatching setting already reported
};
} // namespace vboard
