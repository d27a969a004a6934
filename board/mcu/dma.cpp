/*
 * Moves items between bus devices and memory as requesters raise requests, and plans ahead when
 * each block will end. request() checks the channel, copies one item and calls advance(), which
 * counts down, raises flags and reloads circular blocks; requestBlock() does the same for a run of
 * values already at hand. With the clock on, a register access first lets the connected requesters
 * catch up, so it meets the channel state of the present moment. planEnd() keeps one scheduled
 * event for a channel's block end, and that event calls the requester's catchUp() to raise what
 * fell due.
 */
#include "dma.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vboard
{
using namespace dma;

namespace
{
// Code 3 also gives 4 bytes here; enable() reports it as reserved.
unsigned itemBytes(uint32_t sizeCode) { return sizeCode == 0 ? 1 : sizeCode == 1 ? 2 : 4; }
unsigned peripheralBytes(uint32_t ccr) { return itemBytes(Ccr::PSIZE.in(ccr)); }
unsigned memoryBytes(uint32_t ccr) { return itemBytes(Ccr::MSIZE.in(ccr)); }
// Four bytes pass straight through because shifting a 32-bit 1 by 32 is undefined. For 2 bytes the
// mask is 0xFFFF, so 0x12345 becomes 0x2345.
uint32_t truncated(uint32_t value, unsigned bytes) { return bytes == 4 ? value : value & ((1u << (8 * bytes)) - 1); }
} // namespace

Dma::Dma(Board& board) : board_(board) { board.bus().map(kBase, 0x400, *this, "DMA1"); }

Dma::~Dma()
{
    // Pending events hold bare requester pointers, so none may outlive the controller.
    for (Channel& c : channels_)
        board_.scheduler().cancel(c.endEvent);
    board_.bus().unmap(*this);
}

void Dma::connect(int channel, DmaRequester& requester) { this->channel(channel).requester = &requester; }

bool Dma::accepting(int n) const
{
    const Channel& c = channel(n);
    // EN alone does not decide it: a finished normal channel keeps EN set but has CNDTR at 0, and
    // is refused here.
    return board_.rcc().enabled(Clock::Dma1) && (c.ccr & Ccr::EN.mask()) && !(c.ccr & Ccr::MEM2MEM.mask()) && c.cndtr != 0;
}

bool Dma::transferring(int n) const { return accepting(n) && channel(n).requester != nullptr; }

bool Dma::request(int n)
{
    if (!accepting(n))
        return false;
    Channel& c = channel(n);
    const unsigned pBytes = peripheralBytes(c.ccr);
    const unsigned mBytes = memoryBytes(c.ccr);
    const bool fromMemory = (c.ccr & Ccr::DIR.mask()) != 0;
    const uint32_t source = fromMemory ? c.memoryAt : c.peripheralAt;
    const uint32_t target = fromMemory ? c.peripheralAt : c.memoryAt;
    uint32_t value = 0;
    if (!readItem(source, fromMemory ? mBytes : pBytes, fromMemory, value))
    {
        transferError(n, "read from", source);
        return false;
    }
    // The item was read at the source's width and is now cut to the target's: a word 0x12345678
    // going to a byte target is stored as 0x78.
    const unsigned targetBytes = fromMemory ? pBytes : mBytes;
    if (!writeItem(target, targetBytes, !fromMemory, truncated(value, targetBytes)))
    {
        transferError(n, "write to", target);
        return false;
    }
    // Reached only after both the read and the write succeed, so a failed item leaves CNDTR and
    // the working addresses where they were.
    advance(n);
    return true;
}

uint32_t Dma::blockRoom(int n, uint32_t peripheral) const
{
    const Channel& c = channel(n);
    if (!accepting(n) || (c.ccr & (Ccr::DIR.mask() | Ccr::PINC.mask())) || c.peripheralAt != peripheral || c.memoryAt == 0)
        return 0;
    // Address of the block's last item, or the start itself without MINC: four half-words from
    // 0x20000000 end at 0x20000006. A sum that wraps past 32 bits comes out below the start and is
    // refused by the next test.
    const uint32_t lastAt = c.memoryAt + ((c.ccr & Ccr::MINC.mask()) ? (c.cndtr - 1) * memoryBytes(c.ccr) : 0);
    if (lastAt < c.memoryAt || board_.bus().find(c.memoryAt) || board_.bus().find(lastAt))
        return 0; // a bus device there: request() reaches it
    return c.cndtr;
}

void Dma::requestBlock(int n, const uint32_t* values, std::size_t count)
{
    Channel& c = channel(n);
    const unsigned mBytes = memoryBytes(c.ccr);
    // accepting() is asked again before each value because advance() may finish a normal block,
    // after which the rest are dropped; a circular block reloads and carries on.
    for (std::size_t k = 0; k < count && accepting(n); k++)
    {
        if (!board_.memory().write(c.memoryAt, mBytes, truncated(values[k], mBytes)))
        {
            transferError(n, "write to", c.memoryAt);
            return;
        }
        advance(n);
    }
}

void Dma::advance(int n)
{
    Channel& c = channel(n);
    if (c.ccr & Ccr::PINC.mask())
        c.peripheralAt += peripheralBytes(c.ccr);
    if (c.ccr & Ccr::MINC.mask())
        c.memoryAt += memoryBytes(c.ccr);

    c.cndtr--;
    // A block of 5 raises HTIF with 2 items left, after the third. A block of 1 is excluded
    // because its half is 0, which would raise HTIF along with TCIF.
    if (c.cndtr == c.blockLength / 2 && c.blockLength >= 2)
        setFlags(n, Isr::HTIF.mask());
    if (c.cndtr == 0)
    {
        setFlags(n, Isr::TCIF.mask());
        if (c.ccr & Ccr::CIRC.mask())
        {
            c.cndtr = c.blockLength;
            c.peripheralAt = c.cpar;
            c.memoryAt = c.cmar;
            // The previous event covered the block that has just ended, so the reloaded one needs
            // its own.
            planEnd(n);
        }
    }
}

// The bus is searched first for either side. Only the memory side may fall back to RAM, so a
// peripheral address that no device covers makes this return false and request() report an error.
bool Dma::readItem(uint32_t address, unsigned bytes, bool memorySide, uint32_t& value)
{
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
    // With EN clear accepting() refuses further requests, and the planned end is cancelled because
    // this block will not reach it.
    c.ccr &= ~Ccr::EN.mask();
    board_.scheduler().cancel(c.endEvent);
    setFlags(n, Isr::TEIF.mask());
    char text[96];
    std::snprintf(text, sizeof text, "DMA1 channel %d: transfer error, %s address 0x%08X", n, what, address);
    board_.fault(text);
}

void Dma::setFlags(int n, uint32_t flags)
{
    // GIF goes up with whichever flag is raised. TCIF on channel 3 sets bits 8 and 9, that is
    // 0x300.
    isr_ |= Isr::ofChannel(n).of(flags | Isr::GIF.mask());
    updateLine(n);
}

void Dma::updateLine(int n)
{
    const Channel& c = channel(n);
    const uint32_t flags = Isr::ofChannel(n).in(isr_);
    // The level is worked out afresh from flags and enables, so this must run after a change to
    // either; setting TCIE with TCIF already up raises the line at once.
    const bool high = ((c.ccr & Ccr::TCIE.mask()) && (flags & Isr::TCIF.mask())) || ((c.ccr & Ccr::HTIE.mask()) && (flags & Isr::HTIF.mask())) ||
                      ((c.ccr & Ccr::TEIE.mask()) && (flags & Isr::TEIF.mask()));
    board_.interrupts().setLine(kChannel1Irq + n - 1, high);
}

void Dma::planEnd(int n)
{
    Channel& c = channel(n);
    board_.scheduler().cancel(c.endEvent);
    c.endEvent = 0;
    if (!transferring(n))
        return;
    // One request moves one item, so the block ends with the CNDTR-th request from now: with 10
    // items left, the tenth.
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

void Dma::waitForBlockEnds()
{
    Picos end = Scheduler::kNever;
    for (int n = 1; n <= kChannels; n++)
    {
        const Channel& c = channel(n);
        // A channel with TCIF already up is passed over: its end is there to be seen, and a
        // circular one would otherwise push time on by another block at each poll.
        if (transferring(n) && !Isr::TCIF.setIn(Isr::ofChannel(n).in(isr_)))
            end = std::min(end, c.requester->requestTime(c.cndtr));
    }
    if (end != Scheduler::kNever)
    {
        // Time moves to the earliest end among the channels, and the catch-up then raises that
        // block's flags before ISR is returned.
        board_.advanceTo(end);
        syncRequesters();
    }
}

void Dma::enable(int n)
{
    Channel& c = channel(n);
    if (c.ccr & Ccr::MEM2MEM.mask())
        board_.fault("DMA1 memory-to-memory transfers are not modelled");
    if (Ccr::PSIZE.in(c.ccr) == Ccr::kReservedSize || Ccr::MSIZE.in(c.ccr) == Ccr::kReservedSize)
        board_.fault("DMA1 channel enabled with a reserved data size");
    // Whatever CNDTR holds now becomes the length used for the half-way mark and the circular
    // reload. The working copies advance during the transfer while CPAR and CMAR keep their
    // programmed values.
    c.blockLength = c.cndtr;
    c.peripheralAt = c.cpar;
    c.memoryAt = c.cmar;
}

void Dma::writeChannel(int n, uint32_t reg, uint32_t value)
{
    Channel& c = channel(n);
    if (reg == Ccr::reg.offset)
    {
        const bool wasEnabled = (c.ccr & Ccr::EN.mask()) != 0;
        c.ccr = value & Ccr::reg.bits;
        // Only EN going from 0 to 1 starts a block afresh; rewriting CCR with EN still set keeps
        // the count and addresses running.
        if (!wasEnabled && (c.ccr & Ccr::EN.mask()))
            enable(n);
        updateLine(n);
        return;
    }
    if (c.ccr & Ccr::EN.mask())
    {
        board_.fault("DMA1 channel " + std::to_string(n) + " reprogrammed while enabled; the write is ignored");
        return;
    }
    if (reg == Cndtr::reg.offset)
        c.cndtr = value & Cndtr::reg.bits;
    else if (reg == kCpar.offset)
        c.cpar = value;
    else if (reg == kCmar.offset)
        c.cmar = value;
}

uint32_t Dma::read(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Dma1, "DMA1"))
        return 0;
    syncRequesters();
    if (offset == Isr::reg.offset)
    {
        waitForBlockEnds();
        return isr_;
    }
    if (offset < kFirstChannel || offset >= kFirstChannel + kChannels * kChannelStride)
        return 0;
    // Offset 0x30 is 0x28 past the first channel, two strides of 0x14, which gives channel 3 and
    // register offset 0, its CCR.
    const int n = 1 + static_cast<int>((offset - kFirstChannel) / kChannelStride);
    const Channel& c = channel(n);
    switch ((offset - kFirstChannel) % kChannelStride)
    {
    case Ccr::reg.offset:
        return c.ccr;
    case Cndtr::reg.offset:
        return c.cndtr;
    case kCpar.offset:
        return c.cpar;
    case kCmar.offset:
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
    if (offset == kIfcr.offset)
    {
        for (int n = 1; n <= kChannels; n++)
        {
            const Field flags = Isr::ofChannel(n);
            uint32_t clear = flags.in(value); // CGIF clears them all
            if (Isr::GIF.setIn(clear))
                clear = bitsOf({Isr::GIF, Isr::TCIF, Isr::HTIF, Isr::TEIF});
            isr_ &= ~flags.of(clear);
            // GIF is rebuilt from what is left: clearing only TCIF while HTIF is still up keeps it
            // set.
            if (flags.in(isr_) & bitsOf({Isr::TCIF, Isr::HTIF, Isr::TEIF}))
                isr_ |= flags.of(Isr::GIF.mask());
            else
                isr_ &= ~flags.of(Isr::GIF.mask());
            updateLine(n);
        }
        return;
    }
    if (offset < kFirstChannel || offset >= kFirstChannel + kChannels * kChannelStride)
        return;
    const int n = 1 + static_cast<int>((offset - kFirstChannel) / kChannelStride);
    writeChannel(n, (offset - kFirstChannel) % kChannelStride, value);
    // The write may have changed EN or the count, so the old event is dropped and the end planned
    // again; a disabled channel is left with none.
    planEnd(n);
}
} // namespace vboard
