#pragma once
// The stack of the calling thread at a crash, named frame by frame. Safe in a
// fatal-signal handler once prepare_stack_symbols has run: nothing here
// allocates or waits on a lock, so a crash while the heap's lock is held (a
// crash inside malloc, or beside a thread that is in it) still gets its frames.
#include <array>
#include <cstddef>
#include <span>

#include "platform/elf_symbols.h"
#include "platform/signal_safe_text.h"

namespace app::platform {

// The most frames a crash record shows.
inline constexpr std::size_t max_stack_frames = 128;

// Loads what unwinding a stack needs (the C library loads the unwinder on its
// first use, and allocates while it does). Once at start, before a crash can come.
void prepare_stack_symbols();

// Fills frames with the return addresses of the calling thread's stack,
// innermost first, starting with the caller of capture_stack; returns how many.
std::size_t capture_stack(std::span<void*> frames);

// Names the frames of one stack. Symbols come from the files' own tables (the
// program exports none), each file mapped once for all its frames and let go
// with the namer.
class FrameNamer {
 public:
  // Appends "object(function+0xoffset) [0xaddress]" for a frame's return
  // address, the function as source names it; "object(+0xoffset) [0xaddress]"
  // with the offset from the object's start when no symbol covers the address.
  void append_line(SignalSafeText& line, void* return_address);

 private:
  struct Object {
    const void* id = nullptr;
    ElfSymbols symbols;
  };
  const ElfSymbols& symbols_of(const void* id, const char* path);

  std::array<Object, 16> objects_;
  std::size_t count_ = 0;
  ElfSymbols uncached_;  // the last object beyond those
};

}  // namespace app::platform
