#pragma once
// Files through owned descriptors: opening with an intent rather than flags,
// reading and writing whole, flushing to disk. Failures carry the system's text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace app::platform {

namespace fs = std::filesystem;

inline constexpr fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;  // 0600
inline constexpr fs::perms shared_file = private_file | fs::perms::group_read | fs::perms::others_read;  // 0644

// A file descriptor closed when its owner goes; move-only.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept;
  // Closes now; a failed close can mean lost writes, so it is reported.
  std::expected<void, std::string> close();

 private:
  int fd_ = -1;
};

// Whether the last part of a path may be a symbolic link.
enum class Links { follow, refuse };

// How a file opened for writing comes to be.
enum class Creation {
  truncate,          // created when missing, emptied when present
  exclusive,         // created; fails when anything is there already
  append,            // must exist; writes go to its end
  append_or_create,  // created when missing; writes go to its end
};

std::expected<Descriptor, std::string> open_for_reading(const fs::path& path, Links links = Links::follow);

// A file created by this call gets mode (the umask applies).
std::expected<Descriptor, std::string> open_for_writing(const fs::path& path, Creation creation, fs::perms mode,
                                                        Links links = Links::follow);

// The next bytes into buffer: how many, 0 at the end.
std::expected<std::size_t, std::string> read_some(const Descriptor& file, std::span<char> buffer);

// Everything up to the end, or up to limit bytes (more may be read: the
// caller sees that the file is longer than it wants).
std::expected<std::string, std::string> read_all(const Descriptor& file,
                                                 std::size_t limit = std::numeric_limits<std::size_t>::max());

// read_all of the file at path.
std::expected<std::string, std::string> read_file(const fs::path& path,
                                                  std::size_t limit = std::numeric_limits<std::size_t>::max());

// Writes every byte, going on after interruptions and short writes.
std::expected<void, std::string> write_all(const Descriptor& file, std::string_view bytes);

// The same for signal handlers: allocates nothing, and a failure is only a false.
bool write_all_signal_safe(const Descriptor& file, std::string_view bytes) noexcept;

// Sets the mode of an open file (one left by an older run may have a wider one).
std::expected<void, std::string> set_mode(const Descriptor& file, fs::perms mode);

// Waits until the file's bytes are on the disk.
std::expected<void, std::string> sync_to_disk(const Descriptor& file);

// Starts writing a range back without waiting, so that a later sync_to_disk
// has little left to do.
void start_writeback(const Descriptor& file, std::uint64_t offset, std::uint64_t length);

}  // namespace app::platform
