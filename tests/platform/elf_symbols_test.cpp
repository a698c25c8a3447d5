/*
 * Checks that ElfSymbols names the function at an address in an ELF file and finds nothing in a
 * file that is not a whole one. locate turns the run-time address of a function into the file that
 * holds it and the address as that file counts it, which is the form function_at takes. The first
 * test looks up a function of the program and one of a shared library; the second cuts the
 * program's own bytes short.
 */
#include "platform/elf_symbols.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace app::platform {
namespace {

// Internal linkage keeps this name out of the dynamic symbol table, so only the full table can
// supply it.
[[gnu::noinline]] int local_function(int x) { return x * 3 + 1; }

struct Located {
  std::string object;    // the file the loader mapped it from ("" for the program)
  std::uint64_t address;  // as the file counts addresses
};

Located locate(const void* code) {
  dl_find_object found{};
  EXPECT_EQ(_dl_find_object(const_cast<void*>(code), &found), 0);
  const link_map& map = *found.dlfo_link_map;
  // l_addr is the distance between the file's addresses and those in memory: code at
  // 0x7f0000001230 in an object with l_addr 0x7f0000000000 is 0x1230 in the file.
  return {map.l_name, reinterpret_cast<std::uintptr_t>(code) - map.l_addr};
}

TEST(ElfSymbols, NamesFunctionsFromTheFullTableAndFromAStrippedLibrarysDynamicOne) {
  const Located local = locate(reinterpret_cast<const void*>(&local_function));
  ASSERT_EQ(local.object, "");
  const ElfSymbols program("/proc/self/exe");
  // An address inside the body must lead to the same function and the same start as its first
  // byte.
  for (const std::uint64_t inside : {0U, 1U}) {
    const auto symbol = program.function_at(local.address + inside);
    ASSERT_TRUE(symbol);
    // A substring is compared because the symbol may carry the mangled namespace and parameter
    // types around the name.
    EXPECT_NE(std::string(symbol->name).find("local_function"), std::string::npos) << symbol->name;
    EXPECT_EQ(symbol->start, local.address);
  }
  EXPECT_EQ(local_function(1), 4);

  const Located exported = locate(reinterpret_cast<const void*>(&::getpid));
  const ElfSymbols library(exported.object.c_str());
  const auto symbol = library.function_at(exported.address);
  ASSERT_TRUE(symbol) << exported.object;
  // The C library may have several names for one address, such as __getpid beside getpid, and
  // either is right.
  EXPECT_TRUE(std::string(symbol->name).ends_with("getpid")) << symbol->name;
}

// A crash handler reads whatever file the loader named: a damaged or foreign one yields no
// symbol, and reading it never goes past its end.
TEST(ElfSymbols, AFileThatIsNoWholeElfFileHasNoSymbols) {
  const std::string program = support::read_file("/proc/self/exe");
  ASSERT_GT(program.size(), 4096U);
  // The address is valid in the whole program, so an empty answer below is due to the file and not
  // to the address.
  const std::uint64_t address = locate(reinterpret_cast<const void*>(&local_function)).address;
  support::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A 64-bit ELF header is 64 bytes long, so the second case has a valid start whose tables lie
  // beyond the end of the file.
  for (const auto& c : std::vector<Case>{{"empty", ""},
                                         {"the ELF header only", program.substr(0, 64)},
                                         {"the first half", program.substr(0, program.size() / 2)},
                                         {"text", "not a program\n"}}) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "file";
    support::write_file(path, c.bytes);
    EXPECT_FALSE(ElfSymbols(path.c_str()).function_at(address));
  }
  EXPECT_FALSE(ElfSymbols((dir.path() / "missing").c_str()).function_at(address));
}

}  // namespace
}  // namespace app::platform
