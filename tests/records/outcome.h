#pragma once
// Table rows of the records suites: a text and what reading it gives.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records/json.h"

namespace app::records::fixture {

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

// Reads every case's text as a T and compares show(record), or "error: " and
// the reader's text, with the case's expected line.
template <class T, class Show>
void check_reads(const std::vector<Case>& cases, Show show) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = from_json<T>(c.text);
    EXPECT_EQ(read ? show(*read) : "error: " + read.error(), c.expected);
  }
}

}  // namespace app::records::fixture
