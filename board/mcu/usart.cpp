/*
 * Simulates a serial port between firmware register accesses and a host, with scheduler events for
 * the time each frame takes. A DR write fills the data register, startFrame() moves it to the
 * shifter and endFrame() hands it to the host and tries the next one. In the other direction
 * receive() queues timed bytes and a chain of events passes them to arrive(). Both paths meet in
 * the SR flags, from which updateLine() derives the interrupt level, so it has to run after flags
 * or enable bits change.
 */
#include "usart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vboard
{
namespace
{
constexpr uint32_t kSrOre = 1u << 3;
constexpr uint32_t kSrRxne = 1u << 5;
constexpr uint32_t kSrTc = 1u << 6;
constexpr uint32_t kSrTxe = 1u << 7;
constexpr uint32_t kSrClearedByZero = kSrRxne | kSrTc | 1u << 8 | 1u << 9; // RXNE, TC, LBD, CTS
constexpr uint32_t kSrReset = kSrTxe | kSrTc;

constexpr uint32_t kCr1Re = 1u << 2;
constexpr uint32_t kCr1Te = 1u << 3;
constexpr uint32_t kCr1Rxneie = 1u << 5;
constexpr uint32_t kCr1Tcie = 1u << 6;
constexpr uint32_t kCr1Txeie = 1u << 7;
constexpr uint32_t kCr1Pce = 1u << 10;
constexpr uint32_t kCr1M = 1u << 12;
constexpr uint32_t kCr1Ue = 1u << 13;
constexpr uint32_t kCr2Stop = 3u << 12;

constexpr unsigned kBitsPerFrame = 10; // start, eight data bits, stop
constexpr double kBaudTolerance = 0.02;
} // namespace

Usart3::Usart3(Board& board, uint32_t lineBaud) : board_(board), lineBaud_(lineBaud)
{
    reset();
    board_.bus().map(kBase, 0x400, *this, "USART3");
    board_.rcc().onPeripheralReset([this](Clock clock) {
        if (clock == Clock::Usart3)
            reset();
    });
}

Usart3::~Usart3()
{
    board_.scheduler().cancel(frameEvent_);
    // Both events call back into this object, so they must not outlive it.
    board_.scheduler().cancel(arrivalEvent_);
    board_.bus().unmap(*this);
}

// Clears the chip's side only: bytes already on their way from the host stay queued and arrive
// later, when the receiver will probably be off and miss them.
void Usart3::reset()
{
    board_.scheduler().cancel(frameEvent_);
    sr_ = kSrReset;
    cr1_ = cr2_ = cr3_ = brr_ = gtpr_ = 0;
    rdr_ = tdr_ = 0;
    tcClearArmed_ = oreClearArmed_ = false;
    shifting_ = false;
    updateLine();
}

bool Usart3::enabled(uint32_t direction) const { return (cr1_ & kCr1Ue) && (cr1_ & direction); }

Picos Usart3::lineFrameTime() const { return cyclesToPicos(kBitsPerFrame, lineBaud_); }

// The module understands only its own format; anything else is noise on its side.
bool Usart3::speaksTheLineFormat()
{
    const bool eightN1 = (cr1_ & (kCr1M | kCr1Pce)) == 0 && (cr2_ & kCr2Stop) == 0;
    const double baud = brr_ ? static_cast<double>(Rcc::kApb1Hz) / brr_ : 0.0;
    // At 9600 baud the tolerance is 192, so 9408 to 9792 passes. BRR 0 counts as 0 baud and fails
    // here instead of dividing by zero.
    if (eightN1 && std::abs(baud - lineBaud_) <= kBaudTolerance * lineBaud_)
        return true;
    const uint64_t setting = uint64_t{brr_} << 32 | (cr1_ & (kCr1M | kCr1Pce)) | (cr2_ & kCr2Stop);
    // This runs for each frame, so the last reported setting is remembered to keep a long text
    // from raising one fault per byte.
    if (setting != reportedFormat_)
    {
        reportedFormat_ = setting;
        char text[128];
        std::snprintf(text, sizeof text, "USART3 set to %.0f baud%s, the serial module speaks %u baud 8N1", baud,
                      eightN1 ? "" : " with another frame format", lineBaud_);
        board_.fault(text);
    }
    return false;
}

// ---- transmitter --------------------------------------------------------------------------

void Usart3::startFrame()
{
    // TXE clear means a byte is waiting in the data register. Callers need not check anything
    // first: with a busy shifter, no byte or the transmitter off, this does nothing.
    if (shifting_ || (sr_ & kSrTxe) || !enabled(kCr1Te))
        return;
    // The byte stays in the data register with TXE clear, so a later call can still send it.
    if (brr_ == 0)
    {
        board_.fault("USART3 transmits with no baud rate set (BRR 0)");
        return;
    }
    shifting_ = true;
    shiftValue_ = static_cast<uint8_t>(tdr_);
    // The data register is free again as soon as the shifter has the byte, so firmware can queue
    // one byte while another is going out.
    sr_ |= kSrTxe;
    frameEvent_ = board_.scheduler().after(cyclesToPicos(uint64_t{kBitsPerFrame} * brr_, Rcc::kApb1Hz),
                                           [this] { endFrame(); });
}

void Usart3::endFrame()
{
    shifting_ = false;
    // A frame in the wrong format still takes its time on the line, but the host gets nothing.
    if (speaksTheLineFormat())
    {
        const LineByte sent{shiftValue_, board_.now()};
        transmitted_.push_back(sent);
        if (sink_)
            sink_(sent);
    }
    // The next frame must be tried first: TC is set only if no byte followed, so it stays clear
    // between back-to-back frames.
    startFrame();
    if (!shifting_)
        sr_ |= kSrTc;
    updateLine();
}

std::string Usart3::transmittedText() const
{
    std::string text;
    for (const LineByte& b : transmitted_)
        text += static_cast<char>(b.value);
    return text;
}

// ---- receiver -----------------------------------------------------------------------------

Picos Usart3::receive(const std::string& bytes, Picos at)
{
    // Each byte is stamped with the end of its frame. At 9600 baud a frame is about 1.04 ms, so
    // two bytes on an idle line arrive about 1.04 and 2.08 ms from now.
    Picos start = std::max({at, lineFreeAt_, board_.now()});
    for (char c : bytes)
    {
        start += lineFrameTime();
        incoming_.push_back(LineByte{static_cast<uint8_t>(c), start});
    }
    lineFreeAt_ = start;
    // A nonzero id means the chain is already running and will reach the new bytes; scheduling
    // again would deliver bytes twice.
    if (!arrivalEvent_)
        scheduleArrival();
    return lineFreeAt_;
}

void Usart3::scheduleArrival()
{
    arrivalEvent_ = 0;
    if (incoming_.empty())
        return;
    // The handler removes its byte before scheduling the next, so the front of the queue is the
    // byte the pending event is for.
    arrivalEvent_ = board_.scheduler().at(incoming_.front().at, [this] {
        const uint8_t byte = incoming_.front().value;
        incoming_.pop_front();
        arrive(byte);
        scheduleArrival();
    });
}

void Usart3::arrive(uint8_t byte)
{
    // A switched-off or disabled receiver simply misses the byte.
    if (!board_.rcc().enabled(Clock::Usart3) || !enabled(kCr1Re) || !speaksTheLineFormat())
        return;
    if (sr_ & kSrRxne)
        sr_ |= kSrOre; // the shift register is overwritten, DR keeps the unread byte
    else
    {
        rdr_ = byte;
        sr_ |= kSrRxne;
    }
    updateLine();
}

// ---- registers ----------------------------------------------------------------------------

void Usart3::updateLine()
{
    const bool level = ((cr1_ & kCr1Tcie) && (sr_ & kSrTc)) || ((cr1_ & kCr1Txeie) && (sr_ & kSrTxe)) ||
                       ((cr1_ & kCr1Rxneie) && (sr_ & (kSrRxne | kSrOre)));
    board_.interrupts().setLine(kIrq, level);
}

uint32_t Usart3::read(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Usart3, "USART3"))
        return 0;
    switch (offset)
    {
    case 0x00:
        // Each SR read arms afresh from the current flags. An overrun that comes after the read is
        // not armed, so the next DR read leaves ORE set.
        tcClearArmed_ = sr_ & kSrTc;
        oreClearArmed_ = sr_ & kSrOre;
        return sr_;
    case 0x04:
    {
        sr_ &= ~kSrRxne;
        if (oreClearArmed_)
            sr_ &= ~kSrOre;
        oreClearArmed_ = false;
        updateLine();
        return rdr_;
    }
    case 0x08:
        return brr_;
    case 0x0C:
        return cr1_;
    case 0x10:
        return cr2_;
    case 0x14:
        return cr3_;
    case 0x18:
        return gtpr_;
    default:
        return 0;
    }
}

void Usart3::write(uint32_t offset, uint32_t value, unsigned)
{
    if (!board_.rcc().require(Clock::Usart3, "USART3"))
        return;
    switch (offset)
    {
    case 0x00:
        // Writing 0 clears a flag in the mask and writing 1 keeps it; other bits ignore the write.
        // A value of 0 clears TC and RXNE but leaves TXE and ORE.
        sr_ &= value | ~kSrClearedByZero;
        break;
    case 0x04:
        tdr_ = static_cast<uint16_t>(value & 0x1FF);
        // Must come before startFrame(), which takes a clear TXE as a byte to send. With the
        // shifter idle, TXE is set again within this same write.
        sr_ &= ~kSrTxe;
        if (tcClearArmed_)
            sr_ &= ~kSrTc;
        tcClearArmed_ = false;
        startFrame();
        break;
    case 0x08:
        brr_ = value & 0xFFFF;
        break;
    case 0x0C:
        cr1_ = value & 0x3FFF; // bit 15 does not exist on this chip
        // A byte written before the transmitter was enabled starts now.
        startFrame();
        break;
    case 0x10:
        cr2_ = value & 0x7F7F;
        break;
    case 0x14:
        cr3_ = value & 0x7FF;
        break;
    case 0x18:
        gtpr_ = value & 0xFFFF;
        break;
    default:
        break;
    }
    updateLine();
}
} // namespace vboard
