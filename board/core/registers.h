// How a model names its registers: one table per model, in its header, each register its
// offset in the model's block, its name as the reference manual gives it, and its fields
// with their bits. The model's switch and its tests both read the table, so no offset or
// bit is written twice.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vboard
{
struct Field
{
    const char* name;
    unsigned lsb;
    unsigned width = 1;

    constexpr uint32_t mask() const { return (width >= 32 ? ~0u : (1u << width) - 1u) << lsb; }
    // The field's value in the register value `reg`.
    constexpr uint32_t in(uint32_t reg) const { return (reg & mask()) >> lsb; }
    // A register value holding `value` in this field and 0 elsewhere.
    constexpr uint32_t of(uint32_t value) const { return (value << lsb) & mask(); }
    constexpr bool setIn(uint32_t reg) const { return (reg & mask()) != 0; }
};

// The bits of all of `fields`.
constexpr uint32_t bitsOf(std::initializer_list<Field> fields)
{
    uint32_t bits = 0;
    for (const Field& f : fields)
        bits |= f.mask();
    return bits;
}

struct Register
{
    uint32_t offset;
    const char* name;
    uint32_t bits = ~0u;  // the bits that exist: the others read 0 and ignore writes
    uint32_t reset = 0;   // the value after power-on and reset
};

// A run of equal registers, such as one enable bit or priority byte per interrupt.
struct RegisterArray
{
    uint32_t offset;
    const char* name;
    uint32_t bytes;

    constexpr bool holds(uint32_t at) const { return at >= offset && at < offset + bytes; }
    constexpr uint32_t indexOf(uint32_t at, uint32_t itemBytes = 1) const { return (at - offset) / itemBytes; }
};
}  // namespace vboard
