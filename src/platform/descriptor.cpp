/*
 * Wraps the POSIX file calls so that a descriptor has one owner and a failure comes back as text.
 * Both open functions turn an intent into flags and hand the raw result to opened. Reading builds
 * up from read_some through read_all to read_file, and write_all rests on write_all_signal_safe,
 * so each direction retries interrupted calls in one place. The only state is the descriptor's
 * number, where a negative one means none.
 */
#include "platform/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/os_error.h"

namespace app::platform {
namespace {

int mode_bits(fs::perms mode) { return static_cast<int>(mode & fs::perms::mask); }

// Takes the result of open directly, since the error text comes from errno and another call in
// between could change it.
std::expected<Descriptor, std::string> opened(int fd) {
  if (fd < 0) return std::unexpected(last_error_text());
  return Descriptor(fd);
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test, moving an object onto itself would close its own descriptor.
  if (this != &other) {
    (void)close();
    fd_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() { (void)close(); }

int Descriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::expected<void, std::string> Descriptor::close() {
  // Closing an empty or released descriptor succeeds, so the destructor has nothing left to do
  // after an explicit close.
  if (fd_ < 0) return {};
  // Linux releases the descriptor even when close fails: it is never closed twice.
  if (::close(release()) != 0 && errno != EINTR) return std::unexpected(last_error_text());
  return {};
}

std::expected<Descriptor, std::string> open_for_reading(const fs::path& path, Links links) {
  const int no_follow = links == Links::refuse ? O_NOFOLLOW : 0;
  return opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | no_follow));
}

std::expected<Descriptor, std::string> open_for_writing(const fs::path& path, Creation creation, fs::perms mode,
                                                        Links links) {
  int flags = O_WRONLY | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
  switch (creation) {
    case Creation::truncate: flags |= O_CREAT | O_TRUNC; break;
    // O_EXCL also fails on a symbolic link at the path, even a dangling one, whatever links says.
    case Creation::exclusive: flags |= O_CREAT | O_EXCL; break;
    case Creation::append: flags |= O_APPEND; break;
    case Creation::append_or_create: flags |= O_CREAT | O_APPEND; break;
  }
  return opened(::open(path.c_str(), flags, mode_bits(mode)));
}

std::expected<std::size_t, std::string> read_some(const Descriptor& file, std::span<char> buffer) {
  for (;;) {
    // An empty buffer also yields 0, which a caller would take for the end of the file.
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error_text());
  }
}

std::expected<std::string, std::string> read_all(const Descriptor& file, std::size_t limit) {
  std::string bytes;
  std::array<char, 64 * 1024> buffer{};
  // Going on at exactly limit tells a full file from a longer one: with limit 10, a 10-byte file
  // ends on the next read's 0, while an 11-byte file returns 11 bytes. The excess is at most one
  // buffer.
  while (bytes.size() <= limit) {
    auto got = read_some(file, buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    bytes.append(buffer.data(), *got);
  }
  return bytes;
}

std::expected<std::string, std::string> read_file(const fs::path& path, std::size_t limit) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  return read_all(*file, limit);
}

bool write_all_signal_safe(const Descriptor& file, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {  // never for a file; no endless loop either
      // A write of 0 sets no errno, so one is set here for write_all to turn into text.
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::expected<void, std::string> write_all(const Descriptor& file, std::string_view bytes) {
  if (!write_all_signal_safe(file, bytes)) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> set_mode(const Descriptor& file, fs::perms mode) {
  if (::fchmod(file.get(), static_cast<mode_t>(mode_bits(mode))) != 0) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> sync_to_disk(const Descriptor& file) {
  if (::fsync(file.get()) != 0) return std::unexpected(last_error_text());
  return {};
}

void start_writeback(const Descriptor& file, std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(file.get(), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

}  // namespace app::platform
