#pragma once
// The function symbols of an ELF file (a program or a shared library), read
// from its full symbol table or, when that was stripped, from its dynamic one.
// The file is read through a read-only mapping and nothing is allocated, so a
// fatal-signal handler may name the frames of a crash with it, whatever state
// the heap is in.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace app::platform {

struct ElfSymbol {
  const char* name;     // points into the mapping: valid while its ElfSymbols lives
  std::uint64_t start;  // the function's first byte, as the file counts addresses
};

class ElfSymbols {
 public:
  ElfSymbols() = default;
  // Maps the file; an unreadable file, or one that is no 64-bit ELF file, has no symbols.
  explicit ElfSymbols(const char* path);
  ElfSymbols(ElfSymbols&& other) noexcept;
  ElfSymbols& operator=(ElfSymbols&& other) noexcept;
  ElfSymbols(const ElfSymbols&) = delete;
  ElfSymbols& operator=(const ElfSymbols&) = delete;
  ~ElfSymbols();

  // The function whose bytes hold the address, given as the file counts
  // addresses (the load address of its object taken away).
  std::optional<ElfSymbol> function_at(std::uint64_t address) const;

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace app::platform
