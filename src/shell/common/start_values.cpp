#include "shell/common/start_values.h"

#include <algorithm>
#include <cctype>

#include "records/json/writer.h"

namespace app::shell {
namespace {

// Where "</head>" begins, compared without regard to case; npos when absent.
std::size_t head_end(std::string_view html) {
  constexpr std::string_view tag = "</head";
  const auto it = std::search(html.begin(), html.end(), tag.begin(), tag.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return it == html.end() ? std::string_view::npos : static_cast<std::size_t>(it - html.begin());
}

}  // namespace

void StartValues::add(std::string key, Part part) { parts_.emplace_back(std::move(key), std::move(part)); }

std::string StartValues::json() const {
  records::JsonValue values(records::JsonValue::Object{});
  for (const auto& [key, part] : parts_) {
    if (auto value = part()) values.set(key, std::move(*value));
  }
  const std::string text = records::json::write(values);
  // A '<' stands only inside JSON texts, where its escape reads the same; so
  // no "</script" or "<!--" can appear in the block.
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    if (c == '<')
      safe += "\\u003c";
    else
      safe += c;
  }
  return safe;
}

std::string with_start_values(std::string_view html, std::string_view json) {
  std::string block = "<script type=\"application/json\" id=\"";
  block.append(start_values_element).append("\">").append(json).append("</script>");
  const auto at = std::min(head_end(html), html.size());
  std::string out;
  out.reserve(html.size() + block.size());
  out.append(html.substr(0, at)).append(block).append(html.substr(at));
  return out;
}

}  // namespace app::shell
