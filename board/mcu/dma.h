#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "board.h"
#include "core/registers.h"

namespace vboard
{
// DMA1's registers.
namespace dma
{
// ISR and IFCR: four flags a channel, channel n's from bit 4 (n - 1).
struct Isr
{
    static constexpr Field GIF{"GIF", 0}, TCIF{"TCIF", 1}, HTIF{"HTIF", 2}, TEIF{"TEIF", 3};
    static constexpr Register reg{0x00, "ISR"};
    static constexpr Field ofChannel(int n) { return {"channel", 4 * static_cast<unsigned>(n - 1), 4}; }
};
constexpr Register kIfcr{0x04, "IFCR"};
// Channel n's registers, from kFirstChannel + (n - 1) kChannelStride.
constexpr uint32_t kFirstChannel = 0x08;
constexpr uint32_t kChannelStride = 0x14;
struct Ccr
{
    static constexpr Field EN{"EN", 0}, TCIE{"TCIE", 1}, HTIE{"HTIE", 2}, TEIE{"TEIE", 3}, DIR{"DIR", 4},
        CIRC{"CIRC", 5}, PINC{"PINC", 6}, MINC{"MINC", 7}, PSIZE{"PSIZE", 8, 2}, MSIZE{"MSIZE", 10, 2}, PL{"PL", 12, 2},
        MEM2MEM{"MEM2MEM", 14};
    static constexpr Register reg{
        0x0, "CCR", bitsOf({EN, TCIE, HTIE, TEIE, DIR, CIRC, PINC, MINC, PSIZE, MSIZE, PL, MEM2MEM})};
    static constexpr uint32_t kReservedSize = 3; // of PSIZE and MSIZE
};
struct Cndtr
{
    static constexpr Field NDT{"NDT", 0, 16};
    static constexpr Register reg{0x4, "CNDTR", NDT.mask()};
};
constexpr Register kCpar{0x8, "CPAR"};
constexpr Register kCmar{0xC, "CMAR"};
}  // namespace dma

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
    // How many requests in a row, at most, requestBlock() may serve: those left in the
    // channel's block when it moves the fixed peripheral address `peripheral` into RAM,
    // else 0 (request() must serve them one by one).
    uint32_t blockRoom(int channel, uint32_t peripheral) const;
    // Serves `count` requests (at most blockRoom()) whose peripheral side reads values[k] at
    // the k-th of them, as request() would: a block of samples written to RAM in one go.
    void requestBlock(int channel, const uint32_t* values, std::size_t count);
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
    void advance(int n);
    bool readItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t& value);
    bool writeItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t value);
    void transferError(int n, const char* what, uint32_t address);

    Board& board_;
    std::array<Channel, kChannels> channels_{};
    uint32_t isr_ = 0;
};
} // namespace vboard
