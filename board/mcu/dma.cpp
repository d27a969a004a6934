/*
 * Moves one item per request between peripheral and memory, and keeps the flags, interrupt lines
 * and scheduled block ends in step. Requesters call request() from their catchUp(), so every
 * register access first lets them catch up, and only then looks at or changes channel state.
 * Programming a channel ends in planEnd(), which schedules a catch-up for the moment the block's
 * last item is due; request() itself then counts down and sets the flags. Enabling a channel
 * copies its registers into running addresses, which advance while CPAR and CMAR keep their
 * programmed values.
 */
#include "dma.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vboard
{
namespace
{
constexpr uint32_t kCcrEn = 1u << 0;
constexpr uint32_t kCcrTcie = 1u << 1;
constexpr uint32_t kCcrHtie = 1u << 2;
constexpr uint32_t kCcrTeie = 1u << 3;
constexpr uint32_t kCcrDir = 1u << 4; // read from memory
constexpr uint32_t kCcrCirc = 1u << 5;
constexpr uint32_t kCcrPinc = 1u << 6;
constexpr uint32_t kCcrMinc = 1u << 7;
constexpr uint32_t kCcrMem2Mem = 1u << 14;
constexpr uint32_t kCcrMask = 0x7FFF;

constexpr uint32_t kGif = 1, kTcif = 2, kHtif = 4, kTeif = 8;

constexpr uint32_t kIsr = 0x00;
constexpr uint32_t kIfcr = 0x04;
constexpr uint32_t kFirstChannel = 0x08;
constexpr uint32_t kChannelStride = 0x14;
constexpr uint32_t kCcr = 0x0, kCndtr = 0x4, kCpar = 0x8, kCmar = 0xC;

unsigned itemBytes(uint32_t sizeCode) { return sizeCode == 0 ? 1 : sizeCode == 1 ? 2 : 4; }
unsigned peripheralBytes(uint32_t ccr) { return itemBytes((ccr >> 8) & 3); }
unsigned memoryBytes(uint32_t ccr) { return itemBytes((ccr >> 10) & 3); }
// Four bytes pass through untouched because a 32-bit shift of a 32-bit value is undefined.
uint32_t truncated(uint32_t value, unsigned bytes) { return bytes == 4 ? value : value & ((1u << (8 * bytes)) - 1); }
} // namespace

Dma::Dma(Board& board) : board_(board) { board.bus().map(kBase, 0x400, *this, "DMA1"); }

Dma::~Dma()
{
    // An event left pending would still call its requester after the channels are gone.
    for (Channel& c : channels_)
        board_.scheduler().cancel(c.endEvent);
    board_.bus().unmap(*this);
}

void Dma::connect(int channel, DmaRequester& requester) { this->channel(channel).requester = &requester; }

// A normal channel that has finished keeps EN set, so the zero count is what refuses further
// requests.
bool Dma::accepting(int n) const
{
    const Channel& c = channel(n);
    return board_.rcc().enabled(Clock::Dma1) && (c.ccr & kCcrEn) && !(c.ccr & kCcrMem2Mem) && c.cndtr != 0;
}

// planEnd() and waitForBlockEnds() call the requester without a check of their own and rely on
// this one.
bool Dma::transferring(int n) const { return accepting(n) && channel(n).requester != nullptr; }

bool Dma::request(int n)
{
    if (!accepting(n))
        return false;
    Channel& c = channel(n);
    const unsigned pBytes = peripheralBytes(c.ccr);
    const unsigned mBytes = memoryBytes(c.ccr);
    const bool fromMemory = (c.ccr & kCcrDir) != 0;
    const uint32_t source = fromMemory ? c.memoryAt : c.peripheralAt;
    const uint32_t target = fromMemory ? c.peripheralAt : c.memoryAt;
    uint32_t value = 0;
    // A failed read or write returns before the addresses and the count change, so CNDTR still
    // includes the failed item.
    if (!readItem(source, fromMemory ? mBytes : pBytes, fromMemory, value))
    {
        transferError(n, "read from", source);
        return false;
    }
    const unsigned targetBytes = fromMemory ? pBytes : mBytes;
    if (!writeItem(target, targetBytes, !fromMemory, truncated(value, targetBytes)))
    {
        transferError(n, "write to", target);
        return false;
    }
    if (c.ccr & kCcrPinc)
        c.peripheralAt += pBytes;
    if (c.ccr & kCcrMinc)
        c.memoryAt += mBytes;

    c.cndtr--;
    // With a block of 5 the half flag comes when 2 items remain, after the third. A block of 1 is
    // excluded, since 1 / 2 is 0 and the half flag would coincide with completion.
    if (c.cndtr == c.blockLength / 2 && c.blockLength >= 2)
        setFlags(n, kHtif);
    if (c.cndtr == 0)
    {
        setFlags(n, kTcif);
        if (c.ccr & kCcrCirc)
        {
            // The reload must precede planEnd(), which asks for the time of the CNDTR-th request
            // from now and would find a zero count not transferring.
            c.cndtr = c.blockLength;
            c.peripheralAt = c.cpar;
            c.memoryAt = c.cmar;
            planEnd(n);
        }
    }
    return true;
}

bool Dma::readItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t& value)
{
    // The bus is tried first on both sides; only the memory side may fall back to the firmware's
    // RAM, so an unmapped peripheral address fails.
    if (const Bus::Region* region = board_.bus().find(address))
    {
        value = region->device->read(address - region->base, bytes);
        return true;
    }
    return memorySide && board_.memory().read(address, bytes, value);
}

bool Dma::writeItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t value)
{
    if (const Bus::Region* region = board_.bus().find(address))
    {
        region->device->write(address - region->base, value, bytes);
        return true;
    }
    return memorySide && board_.memory().write(address, bytes, value);
}

void Dma::transferError(int n, const char* what, uint32_t address)
{
    Channel& c = channel(n);
    // With EN cleared, later requests are refused until the firmware enables the channel again,
    // which also reloads the running addresses.
    c.ccr &= ~kCcrEn;
    board_.scheduler().cancel(c.endEvent);
    setFlags(n, kTeif);
    char text[96];
    std::snprintf(text, sizeof text, "DMA1 channel %d: transfer error, %s address 0x%08X", n, what, address);
    board_.fault(text);
}

void Dma::setFlags(int n, uint32_t flags)
{
    // Each channel owns four bits, and any flag brings GIF with it: TCIF on channel 3 sets 0x3 <<
    // 8 = 0x300.
    isr_ |= (flags | kGif) << (4 * (n - 1));
    updateLine(n);
}

void Dma::updateLine(int n)
{
    const Channel& c = channel(n);
    const uint32_t flags = isr_ >> (4 * (n - 1));
    const bool high = ((c.ccr & kCcrTcie) && (flags & kTcif)) || ((c.ccr & kCcrHtie) && (flags & kHtif)) ||
                      ((c.ccr & kCcrTeie) && (flags & kTeif));
    board_.interrupts().setLine(kChannel1Irq + n - 1, high);
}

void Dma::planEnd(int n)
{
    Channel& c = channel(n);
    // Cancelling before the check means that a channel just disabled or run out keeps no stale
    // event.
    board_.scheduler().cancel(c.endEvent);
    c.endEvent = 0;
    if (!transferring(n))
        return;
    const Picos end = c.requester->requestTime(c.cndtr);
    if (end == Scheduler::kNever)
        return;
    DmaRequester* requester = c.requester;
    c.endEvent = board_.scheduler().at(end, [requester] { requester->catchUp(); });
}

void Dma::syncRequesters()
{
    for (Channel& c : channels_)
        if (c.requester)
            c.requester->catchUp();
}

// Advances to the earliest block end among the transferring channels. Those whose TCIF is still
// set are skipped, so time does not move on for a completion the firmware has yet to clear.
void Dma::waitForBlockEnds()
{
    Picos end = Scheduler::kNever;
    for (int n = 1; n <= kChannels; n++)
    {
        const Channel& c = channel(n);
        if (transferring(n) && !((isr_ >> (4 * (n - 1))) & kTcif))
            end = std::min(end, c.requester->requestTime(c.cndtr));
    }
    if (end != Scheduler::kNever)
    {
        board_.advanceTo(end);
        // Serves the requests due at the new time, so that the flags are set before read() returns
        // them.
        syncRequesters();
    }
}

void Dma::enable(int n)
{
    Channel& c = channel(n);
    if (c.ccr & kCcrMem2Mem)
        board_.fault("DMA1 memory-to-memory transfers are not modelled");
    if (((c.ccr >> 8) & 3) == 3 || ((c.ccr >> 10) & 3) == 3)
        board_.fault("DMA1 channel enabled with a reserved data size");
    // A finished normal channel has a count of 0, so enabling it again without a new CNDTR starts
    // an empty block that accepts nothing.
    c.blockLength = c.cndtr;
    c.peripheralAt = c.cpar;
    c.memoryAt = c.cmar;
}

void Dma::writeChannel(int n, uint32_t reg, uint32_t value)
{
    Channel& c = channel(n);
    if (reg == kCcr)
    {
        const bool wasEnabled = (c.ccr & kCcrEn) != 0;
        c.ccr = value & kCcrMask;
        // Only the change of EN from 0 to 1 restarts the block; rewriting CCR on a running channel
        // leaves its addresses and count alone.
        if (!wasEnabled && (c.ccr & kCcrEn))
            enable(n);
        // A newly set enable bit can raise the line at once for a flag already pending, and a
        // cleared one can drop it.
        updateLine(n);
        return;
    }
    if (c.ccr & kCcrEn)
    {
        board_.fault("DMA1 channel " + std::to_string(n) + " reprogrammed while enabled; the write is ignored");
        return;
    }
    if (reg == kCndtr)
        c.cndtr = value & 0xFFFF;
    else if (reg == kCpar)
        c.cpar = value;
    else if (reg == kCmar)
        c.cmar = value;
}

uint32_t Dma::read(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Dma1, "DMA1"))
        return 0;
    syncRequesters();
    if (offset == kIsr)
    {
        waitForBlockEnds();
        return isr_;
    }
    if (offset < kFirstChannel || offset >= kFirstChannel + kChannels * kChannelStride)
        return 0;
    // Offset 0x1C lies 0x14 past the first channel, so it is channel 2, register CCR.
    const int n = 1 + static_cast<int>((offset - kFirstChannel) / kChannelStride);
    const Channel& c = channel(n);
    switch ((offset - kFirstChannel) % kChannelStride)
    {
    case kCcr:
        return c.ccr;
    case kCndtr:
        return c.cndtr;
    case kCpar:
        return c.cpar;
    case kCmar:
        return c.cmar;
    default:
        return 0;
    }
}

void Dma::write(uint32_t offset, uint32_t value, unsigned)
{
    if (!board_.rcc().require(Clock::Dma1, "DMA1"))
        return;
    // Requests already due are served with the settings they met.
    syncRequesters();
    if (offset == kIfcr)
    {
        for (int n = 1; n <= kChannels; n++)
        {
            // Clearing GIF clears all four flags; otherwise GIF stays while another flag remains.
            // From 0x7, writing 0x2 leaves 0x5, and then writing 0x4 leaves 0.
            uint32_t clear = (value >> (4 * (n - 1))) & 0xF;
            if (clear & kGif)
                clear = 0xF;
            isr_ &= ~(clear << (4 * (n - 1)));
            if (isr_ & ((kTcif | kHtif | kTeif) << (4 * (n - 1))))
                isr_ |= kGif << (4 * (n - 1));
            else
                isr_ &= ~(kGif << (4 * (n - 1)));
            updateLine(n);
        }
        return;
    }
    if (offset < kFirstChannel || offset >= kFirstChannel + kChannels * kChannelStride)
        return;
    const int n = 1 + static_cast<int>((offset - kFirstChannel) / kChannelStride);
    writeChannel(n, (offset - kFirstChannel) % kChannelStride, value);
    // The write may have started, stopped or resized the block, so its end is planned afresh.
    planEnd(n);
}
} // namespace vboard
