#pragma once
// Table rows of the records suites: a text and what reading it gives.
#include <string>
#include <string_view>

#include "records/json.h"

namespace app::records::testing {

struct Case {
  std::string text;
  std::string expected;
};

// The value written back as compact JSON when the text reads as a T, else the failure text.
template <class T>
std::string outcome(std::string_view text) {
  auto read = from_json<T>(text);
  return read ? to_json(*read) : read.error();
}

}  // namespace app::records::testing
