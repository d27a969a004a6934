// Register access on the virtual board. A register is an object at the chip's real
// address whose reads and writes go to the board's models instead of to memory, so
// that `GPIOB->BSRR = m` is seen by the model exactly as the bus would carry it.
#ifndef QORAX_MMIO_H_
#define QORAX_MMIO_H_

#include <stdint.h>

namespace qorax_host
{
uint32_t mmioRead(uint32_t addr, unsigned bytes);
void mmioWrite(uint32_t addr, uint32_t value, unsigned bytes);
void disableIrq();
void enableIrq();
// The firmware spins until something happens: the board moves to the next event.
void yield();
} // namespace qorax_host

template <typename T>
class IoRegister
{
public:
    operator T() const { return static_cast<T>(qorax_host::mmioRead(address(), sizeof(T))); }
    IoRegister& operator=(T v)
    {
        qorax_host::mmioWrite(address(), v, sizeof(T));
        return *this;
    }
    IoRegister& operator=(const IoRegister& other) { return *this = static_cast<T>(other); }
    IoRegister& operator|=(T v) { return *this = static_cast<T>(*this | v); }
    IoRegister& operator&=(T v) { return *this = static_cast<T>(*this & v); }
    IoRegister& operator^=(T v) { return *this = static_cast<T>(*this ^ v); }

private:
    uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
    T placeholder_; // keeps the chip's register layout
};

typedef IoRegister<uint32_t> reg32_t;
typedef IoRegister<uint16_t> reg16_t;
typedef IoRegister<uint8_t> reg8_t;

#define MMIO32(addr) (*(reg32_t*)(uintptr_t)(addr))
#define MMIO16(addr) (*(reg16_t*)(uintptr_t)(addr))
#define MMIO8(addr) (*(reg8_t*)(uintptr_t)(addr))

inline void __disable_irq() { qorax_host::disableIrq(); }
inline void __enable_irq() { qorax_host::enableIrq(); }
inline void __YIELD() { qorax_host::yield(); }

#endif
