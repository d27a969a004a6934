/*
 * Reads a 32-bit ARM executable through libelf into plain vectors, then answers symbol queries
 * from those vectors alone. The constructor does all the file work in order: header checks, the
 * bytes of the loadable segments, then the named symbols. Its checks throw, so a finished object
 * holds at least one segment, though perhaps no symbols. Lookups scan the symbols in table order
 * and demangle on demand; describe and holder share one search, so they agree on which symbol owns
 * an address.
 */
#include "elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace vboard
{
namespace
{
// Releases both handles on every way out of the constructor, throws included. The libelf handle
// goes first, since it works on the descriptor.
struct ElfFile
{
    int fd = -1;
    Elf* elf = nullptr;
    ~ElfFile()
    {
        if (elf)
            elf_end(elf);
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

ElfImage::ElfImage(const std::string& path) : path_(path)
{
    auto fail = [&](const std::string& why) { return std::runtime_error(path + ": " + why); };
    // libelf wants its version agreed before any other call; elf_begin fails without it.
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw fail("libelf is too old");
    ElfFile file;
    file.fd = open(path.c_str(), O_RDONLY);
    struct stat status;
    if (file.fd < 0 || fstat(file.fd, &status) != 0)
        throw fail("cannot be opened");
    // The segment check compares the offset with this size before subtracting, so the unsigned
    // difference cannot wrap.
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    file.elf = elf_begin(file.fd, ELF_C_READ, nullptr);
    GElf_Ehdr header;
    if (!file.elf || elf_kind(file.elf) != ELF_K_ELF || !gelf_getehdr(file.elf, &header))
        throw fail("is no ELF file");
    if (gelf_getclass(file.elf) != ELFCLASS32 || header.e_machine != EM_ARM || header.e_type != ET_EXEC)
        throw fail("is no 32-bit ARM executable");

    size_t count = 0;
    elf_getphdrnum(file.elf, &count);
    for (size_t i = 0; i < count; i++)
    {
        GElf_Phdr ph;
        // A segment without file bytes, such as one holding only zeroed data, has nothing to
        // program.
        if (!gelf_getphdr(file.elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD || ph.p_filesz == 0)
            continue;
        // Checked before anything is allocated for it.
        if (ph.p_offset > fileSize || ph.p_filesz > fileSize - ph.p_offset)
            throw fail("a segment of " + std::to_string(ph.p_filesz) + " bytes at file offset " +
                       std::to_string(ph.p_offset) + " reaches beyond the file's " + std::to_string(fileSize) +
                       " bytes");
        // Initialised data is programmed where it is loaded from, not where it runs.
        Segment segment{static_cast<uint32_t>(ph.p_paddr), std::vector<uint8_t>(ph.p_filesz)};
        // A short read counts as failure too, so no segment is kept partly filled.
        if (pread(file.fd, segment.bytes.data(), ph.p_filesz, static_cast<off_t>(ph.p_offset)) !=
            static_cast<ssize_t>(ph.p_filesz))
            throw fail("is cut short");
        segments_.push_back(std::move(segment));
    }
    if (segments_.empty())
        throw fail("has no loadable segment");

    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(file.elf, section)) != nullptr)
    {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB)
            continue;
        // The loop below derives its count by dividing by this entry size.
        if (sh.sh_entsize != sizeof(Elf32_Sym))
            throw fail("its symbol table's entries are " + std::to_string(sh.sh_entsize) + " bytes, not " +
                       std::to_string(sizeof(Elf32_Sym)));
        Elf_Data* data = elf_getdata(section, nullptr);
        for (size_t i = 0; data && i < data->d_size / sizeof(Elf32_Sym); i++)
        {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym))
                continue;
            const char* name = elf_strptr(file.elf, sh.sh_link, sym.st_name);
            const int type = GELF_ST_TYPE(sym.st_info);
            // Names starting with $ are ARM mapping symbols ($t, $d), which mark code and data
            // ranges and name nothing.
            if (!name || !*name || name[0] == '$' || type == STT_SECTION || type == STT_FILE)
                continue;
            // Thumb functions carry the mode in bit 0.
            const uint32_t value = static_cast<uint32_t>(type == STT_FUNC ? sym.st_value & ~1ull : sym.st_value);
            // The name is copied here, because libelf's string goes away with the handle.
            symbols_.push_back({name, value, static_cast<uint32_t>(sym.st_size), type == STT_FUNC});
        }
    }
}

namespace
{
std::string demangled(const std::string& name)
{
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter; it returns null for a name
    // it cannot demangle, which is then passed back unchanged.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    return plain ? plain.get() : name;
}
} // namespace

std::optional<uint32_t> ElfImage::symbol(const std::string& name) const
{
    // Exact names are tried over the whole table before any demangling; among duplicates the first
    // in the table wins.
    for (const Symbol& s : symbols_)
        if (s.name == name)
            return s.value;
    for (const Symbol& s : symbols_)
        if (s.name.compare(0, 2, "_Z") == 0 && demangled(s.name) == name)
            return s.value;
    return std::nullopt;
}

const ElfImage::Symbol* ElfImage::holding(uint32_t address) const
{
    // A symbol that holds the address, or else the nearest function label before it
    // (assembly routines carry no size).
    const Symbol* best = nullptr;
    // A sized symbol returns at once, even after a label became the candidate. With unsized
    // function labels at 0x08000100 and 0x08000108, address 0x08000110 goes to the second; from
    // 0x08001108 on, neither claims it.
    for (const Symbol& s : symbols_)
        if (address >= s.value && address - s.value < s.size)
            return &s;
        else if (s.size == 0 && s.function && address >= s.value && address - s.value < 0x1000 &&
                 (!best || s.value > best->value))
            best = &s;
    return best;
}

std::optional<std::string> ElfImage::holder(uint32_t address) const
{
    const Symbol* s = holding(address);
    return s ? std::optional<std::string>(demangled(s->name)) : std::nullopt;
}

std::string ElfImage::describe(uint32_t address) const
{
    char text[160];
    if (const Symbol* s = holding(address))
    {
        // Offset 0x10 into main gives "(main+0x10)" after the address; snprintf cuts a long
        // demangled name to fit the buffer.
        std::snprintf(text, sizeof text, "0x%08X (%s+0x%X)", address, demangled(s->name).c_str(), address - s->value);
        return text;
    }
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}
} // namespace vboard
