#include "platform/stack_symbols.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <link.h>
// The C library declares basename itself; without this the demangler's header declares it again, differently.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace app::platform {
namespace {

// Longer mangled names are shown as they stand: the demangler keeps its work
// on the stack, about 70 bytes per byte of name, and a crash handler's own
// stack is small.
constexpr std::size_t longest_demangled = 4096;

// Appends a C++ symbol as source names it, any other as it stands.
void append_readable(SignalSafeText& line, const char* symbol) {
  const std::size_t before = line.size();
  if (std::strncmp(symbol, "_Z", 2) == 0 && std::strlen(symbol) <= longest_demangled) {
    const auto append_piece = [](const char* piece, std::size_t size, void* text) {
      static_cast<SignalSafeText*>(text)->append(std::string_view(piece, size));
    };
    // The callback form allocates nothing; the parameters and type encodings as the C++ runtime shows them.
    if (cplus_demangle_v3_callback(symbol, DMGL_PARAMS | DMGL_TYPES, append_piece, &line) != 0) return;
    line.cut_to(before);
  }
  line.append(symbol);
}

}  // namespace

void prepare_stack_symbols() {
  void* frame = nullptr;
  ::backtrace(&frame, 1);
}

// Not inlined: its own frame is the one left out.
[[gnu::noinline]] std::size_t capture_stack(std::span<void*> frames) {
  std::array<void*, max_stack_frames + 1> all{};
  const int count = ::backtrace(all.data(), static_cast<int>(all.size()));
  std::size_t taken = 0;
  for (int i = 1; i < count && taken < frames.size(); ++i) frames[taken++] = all[static_cast<std::size_t>(i)];
  return taken;
}

const ElfSymbols& FrameNamer::symbols_of(const void* id, const char* path) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (objects_[i].id == id) return objects_[i].symbols;
  }
  if (count_ == objects_.size()) {
    uncached_ = ElfSymbols(path);
    return uncached_;
  }
  objects_[count_] = Object{id, ElfSymbols(path)};
  return objects_[count_++].symbols;
}

void FrameNamer::append_line(SignalSafeText& line, void* return_address) {
  const auto address = reinterpret_cast<std::uintptr_t>(return_address);
  // The loader's lookup that takes no lock (unlike dladdr), made for unwinders.
  dl_find_object object{};
  const bool in_object = ::_dl_find_object(return_address, &object) == 0 && object.dlfo_link_map != nullptr;
  std::optional<ElfSymbol> symbol;
  std::uintptr_t base = 0;
  if (in_object) {
    const link_map& map = *object.dlfo_link_map;
    // The program itself has no name in the loader's list: it goes by the name it was started with.
    const bool program = map.l_name == nullptr || map.l_name[0] == '\0';
    line.append(program ? program_invocation_name : map.l_name);
    // A return address: the call before it may be the last instruction of its function (a call
    // that never returns), so the address itself can lie past the function's end.
    symbol = symbols_of(object.dlfo_link_map, program ? "/proc/self/exe" : map.l_name).function_at(address - 1 - map.l_addr);
    base = symbol ? map.l_addr + symbol->start : reinterpret_cast<std::uintptr_t>(object.dlfo_map_start);
  }
  line.append('(');
  if (symbol) append_readable(line, symbol->name);
  line.append("+0x").append_hex(address - base).append(") [0x").append_hex(address).append(']');
}

}  // namespace app::platform
