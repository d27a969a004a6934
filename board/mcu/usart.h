#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "board.h"

namespace vboard
{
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
