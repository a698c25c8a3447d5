/*
 * Loads a few settings from a small YAML file and writes them back whole. The constructor scans
 * the file line by line and keeps the defaults for whatever it does not find; later access goes
 * through the mutex. A changed window position is stored and saved under the same lock, so the
 * file follows the order of the changes.
 */
#include "shell/interim_settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace app::shell {
namespace {

std::string trim(std::string_view text) {
  // Stripping '\r' lets a file with Windows line ends read the same.
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

std::optional<double> number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12px" gives nothing, and neither does the "null" that
  // save_locked writes for an unset coordinate.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string unquote(std::string text) {
  // The length check keeps a lone quote character from counting as both the opening and the
  // closing one.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

// Single-quoted: the bypass list holds characters that plain YAML would misread.
std::string yaml_single_quoted(const std::string& text) {
  std::string out = "'";
  // Inside YAML single quotes a quote is written twice: it's becomes 'it''s'.
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string format_number(double value) {
  std::ostringstream out;
  // Seventeen significant digits are enough for a double to read back as the same value.
  out.precision(17);
  out << value;
  auto text = out.str();
  // Keeps whole numbers recognisable as floating point: 100 is written as 100.0.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

InterimSettings::InterimSettings(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_);
  std::string line;
  bool in_position = false;
  while (std::getline(in, line)) {
    // Splits at the first colon, so a value may itself contain colons.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const bool nested = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    const auto key = trim(std::string_view(line).substr(0, colon));
    const auto value = trim(std::string_view(line).substr(colon + 1));
    // Only a line that is not indented opens or closes the window_position section; x and y count
    // inside it alone.
    if (!nested) in_position = key == "window_position";
    if (nested && in_position) {
      if (key == "x") x_ = number(value);
      if (key == "y") y_ = number(value);
    } else if (key == "enable_silent_start") {
      enable_silent_start_ = value == "true";
    } else if (key == "enable_auto_launch") {
      enable_auto_launch_ = value == "true";
    } else if (key == "system_proxy_bypass" && !value.empty()) {
      system_proxy_bypass_ = unquote(value);
    }
  }
}

bool InterimSettings::enable_silent_start() {
  std::lock_guard lock(mutex_);
  return enable_silent_start_;
}

std::expected<void, std::string> InterimSettings::set_window_position(double x, double y) {
  std::lock_guard lock(mutex_);
  // An unset coordinate equals no number, so the first position is written even if it is 0, 0.
  if (x_ == x && y_ == y) return {};
  x_ = x;
  y_ = y;
  return save_locked();
}

// The caller must hold mutex_, since the fields are read here without locking.
std::expected<void, std::string> InterimSettings::save_locked() {
  std::ostringstream text;
  text << "system_proxy_bypass: " << yaml_single_quoted(system_proxy_bypass_) << "\n"
       << "enable_auto_launch: " << (enable_auto_launch_ ? "true" : "false") << "\n"
       << "enable_silent_start: " << (enable_silent_start_ ? "true" : "false") << "\n"
       << "window_position:\n"
       << "  x: " << (x_ ? format_number(*x_) : "null") << "\n"
       << "  y: " << (y_ ? format_number(*y_) : "null") << "\n";
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  // The text goes to a neighbour file first, so a failed write leaves the previous settings in
  // place. The inner block closes the stream before the rename.
  const auto temporary = std::filesystem::path(file_).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text.str();
    if (!out.flush()) return std::unexpected("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file_, error);
  if (error) return std::unexpected(error.message());
  return {};
}

}  // namespace app::shell
