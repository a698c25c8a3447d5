/*
 * Turns a page's answer into a plain bool, number or string, or into a failure text. The three
 * public checks differ only in the accessor and the type word they hand to one shared template, so
 * they test failure, absence and kind in the same order.
 */
#include "core/hybrid/answer.h"

namespace app::core::hybrid {
namespace {

// The value of one kind from an answer, or the failure that explains why there is none.
template <class T, class Get>
std::expected<T, std::string> expect_kind(std::string_view method, std::string_view type_word,
                                          const NativeOutcome& answer, Get get) {
  // A failed call keeps its own error text and is never reported as a type error.
  if (!answer) return std::unexpected(answer.error());
  // An answer can succeed and still hold no value; it then skips the accessor and ends in the type
  // error as "None".
  if (*answer) {
    if (const auto* value = get(**answer)) return *value;
  }
  return std::unexpected(return_type_error(method, type_word, *answer));
}

}  // namespace

std::string return_type_error(std::string_view method, std::string_view type_word, const NativeValue& got) {
  std::string text = "Hybrid return type error. Method name: ";
  text += method;
  text += ", expect type: ";
  text += type_word;
  text += ", got: ";
  text += got ? got->debug_text() : "None";
  return text;
}

std::expected<bool, std::string> expect_boolean(std::string_view method, std::string_view type_word,
                                                const NativeOutcome& answer) {
  return expect_kind<bool>(method, type_word, answer, [](const HybridValue& v) { return v.as_boolean(); });
}

std::expected<double, std::string> expect_number(std::string_view method, const NativeOutcome& answer) {
  return expect_kind<double>(method, "Number", answer, [](const HybridValue& v) { return v.as_number(); });
}

std::expected<std::string, std::string> expect_string(std::string_view method, const NativeOutcome& answer) {
  return expect_kind<std::string>(method, "String", answer, [](const HybridValue& v) { return v.as_string(); });
}

}  // namespace app::core::hybrid
