#pragma once
// Text built in storage the caller provides, for signal handlers: it
// allocates nothing and takes no lock (no stream, no printf). What does not
// fit is cut off.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace app::platform {

class SignalSafeText {
 public:
  explicit SignalSafeText(std::span<char> storage) : storage_(storage) {}

  SignalSafeText& append(std::string_view text) {
    const std::size_t taken = std::min(text.size(), room());
    std::copy_n(text.data(), taken, storage_.data() + size_);
    size_ += taken;
    return *this;
  }
  SignalSafeText& append(char c) { return append(std::string_view(&c, 1)); }

  // In decimal, with leading zeros up to width digits.
  SignalSafeText& append_decimal(std::uintmax_t value, std::size_t width = 0) { return append_number(value, 10, width); }
  SignalSafeText& append_decimal(int value) {
    if (value < 0) append('-');
    return append_decimal(value < 0 ? 0 - static_cast<std::uintmax_t>(value) : static_cast<std::uintmax_t>(value));
  }
  // In lower-case hexadecimal without a prefix.
  SignalSafeText& append_hex(std::uintmax_t value) { return append_number(value, 16, 0); }

  std::string_view view() const { return {storage_.data(), size_}; }
  std::size_t size() const { return size_; }
  std::size_t room() const { return storage_.size() - size_; }
  // Drops what was appended after the text had size bytes.
  void cut_to(std::size_t size) { size_ = std::min(size, size_); }

 private:
  SignalSafeText& append_number(std::uintmax_t value, int base, std::size_t width) {
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    for (std::size_t i = count; i < width; ++i) append('0');
    return append(std::string_view(digits, count));
  }

  std::span<char> storage_;
  std::size_t size_ = 0;
};

}  // namespace app::platform
