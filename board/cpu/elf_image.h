#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vboard
{
// A firmware image as the linker left it: the bytes to program (at their load
// addresses) and the symbols, for finding the image's own variables and for naming
// code addresses in fault reports.
class ElfImage
{
public:
    struct Segment
    {
        uint32_t address;
        std::vector<uint8_t> bytes;
    };

    // Throws std::runtime_error when the file is missing or no 32-bit ARM executable.
    explicit ElfImage(const std::string& path);

    const std::string& path() const { return path_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // By the linker's name or, for C++, the demangled one ("Goertzel(COMPLEX*, COMPLEX*)").
    std::optional<uint32_t> symbol(const std::string& name) const;
    // "name+0x1c" for an address inside a function or object, else the address alone.
    std::string describe(uint32_t address) const;
    // The demangled name of the function or object holding the address, if any.
    std::optional<std::string> holder(uint32_t address) const;

private:
    struct Symbol
    {
        std::string name;
        uint32_t value;
        uint32_t size;
        bool function;
    };

    const Symbol* holding(uint32_t address) const;

    std::string path_;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;
};
} // namespace vboard
