#include "clash/core_log.h"

#include <array>
#include <utility>

namespace app::clash {

std::string strip_core_log_prefix(std::string_view line) {
  // The core writes either time="<25-character stamp>" and a blank (33 bytes),
  // or a 9-byte level column. Counting bytes can split a multi-byte character;
  // the rest is logged all the same.
  if (line.size() >= 34 && line.starts_with("time=")) {
    line.remove_prefix(33);
  } else if (line.size() >= 10) {
    line.remove_prefix(9);
  }
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return std::string(line);
}

spdlog::level::level_enum core_line_level(std::string_view stripped, spdlog::level::level_enum unmarked) {
  using enum spdlog::level::level_enum;
  static constexpr std::array<std::pair<std::string_view, spdlog::level::level_enum>, 13> markers{{
      {"level=debug ", info},
      {"level=info ", info},
      {"level=warning ", warn},
      {"level=warn ", warn},
      {"level=error ", err},
      {"level=fatal ", err},
      {"level=panic ", err},
      {"DBG ", info},
      {"INF ", info},
      {"WRN ", warn},
      {"WARN ", warn},
      {"ERR ", err},
      {"ERRO ", err},
  }};
  for (const auto& [marker, level] : markers) {
    if (stripped.starts_with(marker)) return level;
  }
  return unmarked;
}

}  // namespace app::clash
