/*
 * Emulates erasing and programming on a byte array, with the duration of each operation run on the
 * board's scheduler. The firmware unlocks the bank through the key register and sets a mode in the
 * control register, then starts an erase with STRT or stores to the array, which leads to
 * program(). Both operations check for an injected fault before they change cells, and
 * finishLater() then holds the busy flag until a scheduled event clears it. Polling the status
 * register moves virtual time to that event.
 */
#include "flash.h"

#include <cstring>

#include "board.h"

namespace vboard
{
using namespace flash;

Flash::Flash(Board& board, uint8_t* cells) : board_(board), cells_(cells) {}

void Flash::injectFault(FlashOp op, unsigned nth, FlashFault fault) { injection_ = Injection{op, nth, fault}; }

bool Flash::injected(FlashOp op, FlashFault& fault)
{
    // The countdown moves only for the matching kind: with a count of 2 the first such operation
    // passes and the second fails. Operations turned away earlier, for instance on a locked bank,
    // are not counted.
    if (!injection_ || injection_->op != op || --injection_->remaining != 0)
        return false;
    fault = injection_->fault;
    injection_.reset();
    return true;
}

void Flash::finishLater(Picos duration)
{
    busy_ = true;
    busyUntil_ = board_.scheduler().now() + duration;
    board_.scheduler().at(busyUntil_, [this] {
        busy_ = false;
        // An error flag the firmware has not cleared, even one from an earlier operation, also
        // holds back EOP.
        if (!(sr_ & (Sr::PGERR.mask() | Sr::WRPRTERR.mask())))
            sr_ |= Sr::EOP.mask();
    });
}

void Flash::cutPower(const char* during)
{
    board_.powerCut(std::string("power cut during flash ") + during);
}

void Flash::writeControl(uint32_t value)
{
    // While locked the whole write is dropped, but only one asking for an operation raises the
    // error.
    if (locked_)
    {
        if (value & (Cr::PG.mask() | Cr::PER.mask() | Cr::MER.mask() | Cr::STRT.mask()))
        {
            sr_ |= Sr::WRPRTERR.mask();
            board_.fault("flash operation started while the bank is locked");
        }
        return;
    }
    // STRT is acted on but not stored, so it reads back as 0. LOCK in the same write wipes the
    // mode bits, so no erase starts.
    cr_ = value & (Cr::PG.mask() | Cr::PER.mask() | Cr::MER.mask());
    if (value & Cr::LOCK.mask())
    {
        locked_ = true;
        cr_ = 0;
    }
    if ((value & Cr::STRT.mask()) && (cr_ & Cr::PER.mask()))
        startErase();
}

void Flash::startErase()
{
    if (busy_)
        return;
    // An address below the base wraps to a huge unsigned offset, so the single comparison rejects
    // both sides.
    const uint32_t offset = ar_ - kBase;
    if (offset >= kSize)
    {
        board_.fault("flash page erase outside the array");
        return;
    }
    erases_++;
    // Any address inside a page selects it: offset 0x1234 rounds down to 0x1000.
    uint8_t* page = cells_ + (offset & ~(kPageSize - 1));
    FlashFault fault;
    if (injected(FlashOp::Erase, fault))
    {
        if (fault == FlashFault::Error)
        {
            sr_ |= Sr::PGERR.mask();
            return;
        }
        std::memset(page, 0xFF, kPageSize / 2);
        cutPower("erase");
    }
    std::memset(page, 0xFF, kPageSize);
    finishLater(kEraseTime);
}

void Flash::program(uint32_t offset, uint16_t value)
{
    if (locked_ || !(cr_ & Cr::PG.mask()))
    {
        sr_ |= Sr::PGERR.mask();
        board_.fault("flash written without programming enabled");
        return;
    }
    if (busy_) // the bus stalls until the running operation is over
        board_.advanceTo(busyUntil_);
    if (offset & 1u)
    {
        sr_ |= Sr::PGERR.mask();
        return;
    }
    programs_++;
    uint16_t current;
    std::memcpy(&current, cells_ + offset, 2);
    FlashFault fault;
    if (injected(FlashOp::Program, fault))
    {
        if (fault == FlashFault::Error)
        {
            sr_ |= Sr::PGERR.mask();
            return;
        }
        // Half the bits that should go to zero have done so.
        const uint16_t toClear = static_cast<uint16_t>(current & ~value);
        // The mask picks alternate bit positions: programming 0xFF00 over 0xFFFF has 0x00FF to
        // clear, clears 0x0055 of it and leaves 0xFFAA.
        const uint16_t partial = static_cast<uint16_t>(current & ~(toClear & 0x5555));
        std::memcpy(cells_ + offset, &partial, 2);
        cutPower("programming");
    }
    // Storing the value a cell already holds is refused too, unless it is 0x0000. The refusal
    // still keeps the flash busy for an eighth of the normal time.
    if (current != 0xFFFF && value != 0x0000)
    {
        sr_ |= Sr::PGERR.mask();
        finishLater(kProgramTime / 8);
        return;
    }
    std::memcpy(cells_ + offset, &value, 2);
    finishLater(kProgramTime);
}

uint32_t Flash::readInterface(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case Acr::reg.offset: // two wait states, prefetch on
        return Acr::LATENCY.of(2) | Acr::PRFTBE.mask() | Acr::PRFTBS.mask();
    case Sr::reg.offset:
        // The firmware is polling for the end of the operation: let it end.
        if (busy_)
            board_.advanceTo(busyUntil_);
        // Since time has moved on, this same read can show EOP with BSY already clear.
        return sr_ | (busy_ ? Sr::BSY.mask() : 0u);
    case Cr::reg.offset:
        return cr_ | (locked_ ? Cr::LOCK.mask() : 0u);
    case kAr.offset:
        return ar_;
    default:
        return 0;
    }
}

void Flash::writeInterface(uint32_t offset, uint32_t value, unsigned)
{
    switch (offset)
    {
    case Keyr::reg.offset:
        if (keyFailed_)
            return;
        // The keys must come in order with no other value between them; sending the first key
        // twice counts as a failure.
        if (!keyArmed_ && value == Keyr::kKey1)
            keyArmed_ = true;
        else if (keyArmed_ && value == Keyr::kKey2)
        {
            keyArmed_ = false;
            locked_ = false;
        }
        else
        {
            keyFailed_ = true;
            locked_ = true;
            board_.fault("wrong flash key sequence");
        }
        break;
    case Sr::reg.offset:
        // Writing 1 clears a flag and writing 0 leaves it. BSY is kept in busy_, so it cannot be
        // cleared from here.
        sr_ &= ~(value & bitsOf({Sr::PGERR, Sr::WRPRTERR, Sr::EOP}));
        break;
    case Cr::reg.offset:
        writeControl(value);
        break;
    case kAr.offset:
        ar_ = value;
        break;
    default:
        break;
    }
}

uint32_t Flash::readArray(uint32_t offset, unsigned bytes)
{
    // Starting from zero keeps the upper bytes clear on a narrow read: a byte of 0xFF returns
    // 0x000000FF.
    uint32_t v = 0;
    std::memcpy(&v, cells_ + offset, bytes);
    return v;
}

void Flash::writeArray(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (bytes != 2)
    {
        board_.fault("flash programmed with a store that is not a half-word");
        return;
    }
    program(offset, static_cast<uint16_t>(value));
}
} // namespace vboard
