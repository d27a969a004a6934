#pragma once

#include <array>
#include <cstdint>

#include "board.h"

namespace vboard
{
// A peripheral wired to a DMA request line. Peripherals that compute their work lazily
// raise the requests that fell due when asked to catch up.
class DmaRequester
{
public:
    virtual ~DmaRequester() = default;
    // Raises every request due up to now.
    virtual void catchUp() = 0;
    // When the n-th request from now on (n >= 1) will be raised; Scheduler::kNever if not.
    virtual Picos requestTime(uint32_t n) const = 0;
};

// DMA1: seven channels with their CCR, CNDTR, CPAR and CMAR registers and the shared
// ISR / IFCR flags. A request on a channel's line moves one item between the peripheral
// (CPAR, read or written over the bus) and memory (CMAR: a bus address if the board maps
// one there, otherwise the firmware's own RAM on the host, stored to directly), in the
// direction, sizes and increments of CCR; CNDTR counts down, HTIF is set at half way and
// TCIF at zero, where a normal channel stops (EN stays set) and a circular one reloads.
// A peripheral address nobody answers, or memory address 0, is a transfer error: TEIF
// set, the channel disabled, a fault reported. The channel's interrupt line follows
// (TCIE & TCIF) | (HTIE & HTIF) | (TEIE & TEIF).
//
// Time: the end of a block is planned from the requester's timing and scheduled as one
// event; reading ISR while a connected channel is still transferring moves virtual time
// to the end of its block, since the firmware only polls it to wait for that.
// Not modelled: memory-to-memory transfers (a fault), channel priorities (requests are
// served when raised), bus time taken by transfers.
class Dma : public Device, public BusDevice
{
public:
    static constexpr uint32_t kBase = 0x40020000;
    static constexpr int kChannels = 7;
    static constexpr int kChannel1Irq = 11; // channel n at 10 + n

    explicit Dma(Board& board);
    ~Dma() override;

    // Wires `requester` to the request line of channel 1..7.
    void connect(int channel, DmaRequester& requester);
    // Whether a request on the channel would be served now.
    bool accepting(int channel) const;
    // One request on the channel's line; true when an item was moved.
    bool request(int channel);
    // The requester's timing changed (started, stopped, retimed).
    void requesterChanged(int channel) { planEnd(channel); }

    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, uint32_t value, unsigned bytes) override;

private:
    struct Channel
    {
        uint32_t ccr = 0;
        uint32_t cndtr = 0;
        uint32_t cpar = 0;
        uint32_t cmar = 0;
        uint32_t blockLength = 0; // CNDTR at enable, the circular reload
        uint32_t peripheralAt = 0;
        uint32_t memoryAt = 0;
        DmaRequester* requester = nullptr;
        Scheduler::EventId endEvent = 0;
    };

    Channel& channel(int n) { return channels_[n - 1]; }
    const Channel& channel(int n) const { return channels_[n - 1]; }
    bool transferring(int n) const;
    void syncRequesters();
    void waitForBlockEnds();
    void writeChannel(int n, uint32_t reg, uint32_t value);
    void enable(int n);
    void setFlags(int n, uint32_t flags);
    void planEnd(int n);
    void updateLine(int n);
    bool readItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t& value);
    bool writeItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t value);
    void transferError(int n, const char* what, uint32_t address);

    Board& board_;
    std::array<Channel, kChannels> channels_{};
    uint32_t isr_ = 0;
};
} // namespace vboard
