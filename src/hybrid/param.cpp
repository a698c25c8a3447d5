/*
 * Checks the kind of a parameter before its value is taken out, and builds the shared failure text
 * when the kind is wrong.
 */
#include "hybrid/param.h"

namespace app::hybrid {

std::string wrong_param_type(std::string_view expected, const NativeValue& got) {
  return "Wrong param type. Expect: " + std::string(expected) + ", get: " + (got ? got->debug_text() : "None");
}

std::expected<std::string, std::string> text_param(NativeValue param) {
  if (!param || param->kind() != HybridValue::Kind::String) return std::unexpected(wrong_param_type("String", param));
  // Dereferenced without a further test because the kind was checked just above; keep the two
  // together.
  return std::move(*param->as_string());
}

std::expected<bool, std::string> flag_param(const NativeValue& param) {
  if (!param || param->kind() != HybridValue::Kind::Boolean) return std::unexpected(wrong_param_type("bool", param));
  return *param->as_boolean();
}

}  // namespace app::hybrid
