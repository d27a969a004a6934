/*
 * Turns register accesses into timed serial frames and back. A DR write leads to startFrame(),
 * whose scheduled endFrame() hands the byte to the host and starts the next one; receive() queues
 * host bytes with their arrival times, and one event at a time passes the front byte to arrive().
 * Both directions share the status bits in sr_, and the paths that change them then call
 * updateLine() to recompute the interrupt level.
 */
#include "usart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vboard
{
namespace
{
using namespace usart;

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
    // Both events capture this, so neither may outlive the object.
    board_.scheduler().cancel(frameEvent_);
    board_.scheduler().cancel(arrivalEvent_);
    board_.bus().unmap(*this);
}

// Drops the frame being shifted, which would otherwise still reach the host after the reset. Host
// bytes under way and the transmitted record stay, as they belong to the line and not to the
// registers.
void Usart3::reset()
{
    board_.scheduler().cancel(frameEvent_);
    sr_ = Sr::kReset;
    cr1_ = cr2_ = cr3_ = brr_ = gtpr_ = 0;
    rdr_ = tdr_ = 0;
    tcClearArmed_ = oreClearArmed_ = false;
    shifting_ = false;
    updateLine();
}

bool Usart3::enabled(uint32_t direction) const { return (cr1_ & Cr1::UE.mask()) && (cr1_ & direction); }

Picos Usart3::lineFrameTime() const { return cyclesToPicos(kBitsPerFrame, lineBaud_); }

// The module understands only its own format; anything else is noise on its side.
bool Usart3::speaksTheLineFormat()
{
    const bool eightN1 = (cr1_ & (Cr1::M.mask() | Cr1::PCE.mask())) == 0 && (cr2_ & Cr2::STOP.mask()) == 0;
    // BRR 3750 gives 36 MHz / 3750 = 9600 baud; at that line rate the tolerance admits 9408 to
    // 9792. BRR 0 counts as 0 baud, which avoids the division.
    const double baud = brr_ ? static_cast<double>(Rcc::kApb1Hz) / brr_ : 0.0;
    if (eightN1 && std::abs(baud - lineBaud_) <= kBaudTolerance * lineBaud_)
        return true;
    const uint64_t setting = uint64_t{brr_} << 32 | (cr1_ & (Cr1::M.mask() | Cr1::PCE.mask())) | (cr2_ & Cr2::STOP.mask());
    // A repeat of the last reported setting stays silent, so a long text at a wrong rate gives one
    // fault, not one for each byte.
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
    // TXE set means DR holds nothing to send. DR writes, CR1 writes and frame ends all call this,
    // and it returns when there is nothing to start.
    if (shifting_ || (sr_ & Sr::TXE.mask()) || !enabled(Cr1::TE.mask()))
        return;
    // The byte stays in tdr_ with TXE clear, so a later CR1 write tries it again.
    if (brr_ == 0)
    {
        board_.fault("USART3 transmits with no baud rate set (BRR 0)");
        return;
    }
    shifting_ = true;
    shiftValue_ = static_cast<uint8_t>(tdr_);
    // DR is free as soon as its byte moves to the shift register, so the next one can be written
    // while this frame is going out.
    sr_ |= Sr::TXE.mask();
    frameEvent_ = board_.scheduler().after(cyclesToPicos(uint64_t{kBitsPerFrame} * brr_, Rcc::kApb1Hz),
                                           [this] { endFrame(); });
}

void Usart3::endFrame()
{
    shifting_ = false;
    // A frame in another format never reaches the host, yet it takes its time and raises the flags
    // as usual.
    if (speaksTheLineFormat())
    {
        const LineByte sent{shiftValue_, board_.now()};
        transmitted_.push_back(sent);
        if (sink_)
            sink_(sent);
    }
    // A byte waiting in DR follows at once and TC stays as it was; TC is set only when no new
    // frame began. shifting_ must already be false here, or startFrame() would return early.
    startFrame();
    if (!shifting_)
        sr_ |= Sr::TC.mask();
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
    // Bytes start neither in the past nor before earlier ones have ended. At 9600 baud a frame
    // lasts about 1.04 ms, so two bytes sent at 0 arrive at about 1.04 and 2.08 ms.
    Picos start = std::max({at, lineFreeAt_, board_.now()});
    for (char c : bytes)
    {
        start += lineFrameTime();
        incoming_.push_back(LineByte{static_cast<uint8_t>(c), start});
    }
    lineFreeAt_ = start;
    // A pending arrival reschedules itself until the queue is empty; a second event would take
    // bytes off the queue twice as often.
    if (!arrivalEvent_)
        scheduleArrival();
    return lineFreeAt_;
}

void Usart3::scheduleArrival()
{
    arrivalEvent_ = 0;
    if (incoming_.empty())
        return;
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
    if (!board_.rcc().enabled(Clock::Usart3) || !enabled(Cr1::RE.mask()) || !speaksTheLineFormat())
        return;
    if (sr_ & Sr::RXNE.mask())
        sr_ |= Sr::ORE.mask(); // the shift register is overwritten, DR keeps the unread byte
    else
    {
        rdr_ = byte;
        sr_ |= Sr::RXNE.mask();
    }
    updateLine();
}

// ---- registers ----------------------------------------------------------------------------

void Usart3::updateLine()
{
    const bool level = ((cr1_ & Cr1::TCIE.mask()) && (sr_ & Sr::TC.mask())) || ((cr1_ & Cr1::TXEIE.mask()) && (sr_ & Sr::TXE.mask())) ||
                       ((cr1_ & Cr1::RXNEIE.mask()) && (sr_ & (Sr::RXNE.mask() | Sr::ORE.mask())));
    board_.interrupts().setLine(kIrq, level);
}

uint32_t Usart3::read(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Usart3, "USART3"))
        return 0;
    switch (offset)
    {
    case Sr::reg.offset:
        // Each SR read arms or disarms both clears by the flags it returns, so an overrun that
        // comes after the read survives the next DR read.
        tcClearArmed_ = sr_ & Sr::TC.mask();
        oreClearArmed_ = sr_ & Sr::ORE.mask();
        return sr_;
    case Dr::reg.offset:
    {
        sr_ &= ~Sr::RXNE.mask();
        if (oreClearArmed_)
            sr_ &= ~Sr::ORE.mask();
        oreClearArmed_ = false;
        updateLine();
        return rdr_;
    }
    case Brr::reg.offset:
        return brr_;
    case Cr1::reg.offset:
        return cr1_;
    case Cr2::reg.offset:
        return cr2_;
    case Cr3::reg.offset:
        return cr3_;
    case Gtpr::reg.offset:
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
    case Sr::reg.offset:
        // Zeros clear only the bits in kClearedByZero and ones change nothing: writing 0 to the
        // reset value 0xC0 clears TC and leaves TXE, 0x80.
        sr_ &= value | ~Sr::kClearedByZero;
        break;
    case Dr::reg.offset:
        tdr_ = static_cast<uint16_t>(value & Dr::reg.bits);
        // TXE must be clear before startFrame(), which takes that as a byte waiting and sets it
        // again at once if the shift register is idle.
        sr_ &= ~Sr::TXE.mask();
        if (tcClearArmed_)
            sr_ &= ~Sr::TC.mask();
        tcClearArmed_ = false;
        startFrame();
        break;
    case Brr::reg.offset:
        brr_ = value & Brr::reg.bits;
        break;
    case Cr1::reg.offset:
        cr1_ = value & Cr1::reg.bits;
        // Setting UE or TE can release a byte that was written to DR earlier.
        startFrame();
        break;
    case Cr2::reg.offset:
        cr2_ = value & Cr2::reg.bits;
        break;
    case Cr3::reg.offset:
        cr3_ = value & Cr3::reg.bits;
        break;
    case Gtpr::reg.offset:
        gtpr_ = value & Gtpr::reg.bits;
        break;
    default:
        break;
    }
    updateLine();
}
} // namespace vboard
