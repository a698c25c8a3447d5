#include "clash/core_log.h"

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

}  // namespace app::clash
