#pragma once
// The C library allocator's settings the client runs with. By default glibc
// hands blocks from 128 KiB up to 32 MiB to fresh mappings or to the heap
// depending on what was freed before, and gives the top of the heap back to
// the system as soon as 128 KiB (or twice the last mapped block) lie free
// there. A configuration update of tens of thousands of nodes frees and
// allocates tens of megabytes at once, so each update then faulted its memory
// in again, and the time grew faster than the node count. Fixed thresholds
// keep that memory for the next update, at the cost of keeping up to
// trim_threshold of freed memory after a large one; the client gives it back
// where it turns idle (release_free_memory).
//
// glibc also gives a thread that allocates while another does a heap of its
// own, up to eight per core, each keeping its own free memory. The client's
// threads mostly wait, and one shared heap kept some megabytes less with no
// slower calls measured. The web engine's processes (its renderer above all,
// whose compositor and raster threads each grew a heap of their own) get the
// same count through the environment they inherit: about 3 MB less for the
// renderer, with no more CPU measured on the animated home tab. Programs the
// client starts itself get the environment the user gave it
// (platform/environment.h).
#include <cstddef>

namespace app::platform::allocator {

struct Settings {
  // Blocks from this size up get a mapping of their own, returned when freed.
  std::size_t mmap_threshold;
  // Free memory at the top of a heap beyond this goes back to the system.
  std::size_t trim_threshold;
  // Heaps the process's threads share.
  int arena_count;
};

inline constexpr Settings client_settings{32u << 20, 64u << 20, 1};

// The environment variable that sets the heap count of a process's C library.
inline constexpr const char* arena_count_variable = "MALLOC_ARENA_MAX";

// Applies the client's settings; once at start, before other threads run (it
// sets arena_count_variable for the engine's processes). A heap count the user
// set in the environment stays, for the client and everything it starts.
// False when the C library refused one of them.
bool apply_client_settings();

// Gives the free memory of every heap back to the system, also what lies
// between blocks in use; where the client turns idle (the page loaded, the
// window hidden). Not after each configuration update: the next one would
// fault the same memory in again.
void release_free_memory();

}  // namespace app::platform::allocator
