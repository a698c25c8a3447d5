/*
 * Maps an ELF file and finds the function covering an address by walking a symbol table. The
 * constructor makes the mapping and the destructor removes it. function_at goes from the file
 * header to a symbol section, then to the string section linked to it, and scans the symbols in
 * order. Offsets taken from the file are checked against a Region before use, so a damaged table
 * gives no result. An object without a mapping has size 0, and its header read already fails.
 */
#include "platform/elf_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace app::platform {
namespace {

// A part of the mapping, checked against its end before anything is read from it.
struct Region {
  const unsigned char* data = nullptr;
  std::size_t size = 0;

  // Subtracting instead of adding offset and length avoids wrap-around: with size 100, offset 90
  // and length 20, the test is 20 <= 10, which fails.
  bool holds(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
};

// Reads a T at offset; the file's offsets need not be aligned for T.
template <class T>
std::optional<T> read_at(const Region& region, std::uint64_t offset) {
  if (!region.holds(offset, sizeof(T))) return std::nullopt;
  T value;
  std::memcpy(&value, region.data + offset, sizeof(T));
  return value;
}

std::optional<Elf64_Shdr> section(const Region& file, const Elf64_Ehdr& header, std::uint64_t index) {
  // The table is stepped by sizeof(Elf64_Shdr), so a file that states another entry size is
  // refused.
  if (index >= header.e_shnum || header.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;
  return read_at<Elf64_Shdr>(file, header.e_shoff + index * sizeof(Elf64_Shdr));
}

// The first section of the type, or none.
std::optional<Elf64_Shdr> section_of_type(const Region& file, const Elf64_Ehdr& header, std::uint32_t type) {
  for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
    const auto found = section(file, header, i);
    if (!found) return std::nullopt;
    if (found->sh_type == type) return found;
  }
  return std::nullopt;
}

// The name at offset of a string table, when it ends inside the table.
const char* name_at(const Region& strings, std::uint64_t offset) {
  if (offset >= strings.size) return nullptr;
  const auto* start = reinterpret_cast<const char*>(strings.data + offset);
  // The search stops at the table's end, so a name without its terminator is refused rather than
  // read beyond the table.
  return std::memchr(start, '\0', strings.size - offset) ? start : nullptr;
}

// Undefined symbols are left out: their code lives in another object.
bool is_function(const Elf64_Sym& symbol) {
  const unsigned type = ELF64_ST_TYPE(symbol.st_info);
  return (type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF;
}

}  // namespace

ElfSymbols::ElfSymbols(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  // An empty file is skipped, as mmap refuses a length of 0.
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    // The mapping stays valid after the descriptor is closed below.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      data_ = static_cast<const unsigned char*>(mapped);
      size_ = size;
    }
  }
  ::close(fd);
}

ElfSymbols::ElfSymbols(ElfSymbols&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ElfSymbols& ElfSymbols::operator=(ElfSymbols&& other) noexcept {
  if (this != &other) {
    // Takes over the old mapping and unmaps it at the end of this block.
    ElfSymbols gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ElfSymbols::~ElfSymbols() {
  if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
}

std::optional<ElfSymbol> ElfSymbols::function_at(std::uint64_t address) const {
  const Region file{data_, size_};
  const auto header = read_at<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  // The full table names local functions too; a stripped file keeps only the dynamic one.
  auto symbols = section_of_type(file, *header, SHT_SYMTAB);
  if (!symbols) symbols = section_of_type(file, *header, SHT_DYNSYM);
  if (!symbols || !file.holds(symbols->sh_offset, symbols->sh_size)) return std::nullopt;
  // For a symbol table, sh_link is the index of the section holding its names.
  const auto strings = section(file, *header, symbols->sh_link);
  if (!strings || !file.holds(strings->sh_offset, strings->sh_size)) return std::nullopt;
  const Region table{data_ + symbols->sh_offset, symbols->sh_size};
  const Region names{data_ + strings->sh_offset, strings->sh_size};

  for (std::uint64_t at = 0; table.holds(at, sizeof(Elf64_Sym)); at += sizeof(Elf64_Sym)) {
    const auto symbol = read_at<Elf64_Sym>(table, at);
    // A start of 0x1000 and size of 0x20 cover 0x1000 to 0x101f. The lower bound is tested first
    // because the unsigned subtraction would wrap below it; a symbol of size 0 matches nothing.
    if (!is_function(*symbol) || address < symbol->st_value || address - symbol->st_value >= symbol->st_size) continue;
    // A match without a usable name is passed over, as a later symbol may name the same address.
    if (const char* name = name_at(names, symbol->st_name); name && *name) return ElfSymbol{name, symbol->st_value};
  }
  return std::nullopt;
}

}  // namespace app::platform
