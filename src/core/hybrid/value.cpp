/*
 * Renders bridge values in two forms: debug text that names the kind, and plain JSON. Both switch
 * on the kind first, so the accessor each case dereferences is the one that holds the value.
 */
#include "core/hybrid/value.h"

#include <cmath>

#include "records/json/writer.h"
#include "records/text.h"
#include "text/quoted.h"

namespace app::core::hybrid {

std::string number_text(double value) {
  // NaN and the infinities are taken out first, so format_float gets finite numbers only; minus
  // infinity gives -inf.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return records::text::format_float(value);
}

std::string HybridValue::debug_text() const {
  switch (kind()) {
    case Kind::Number: return "Number(" + number_text(*as_number()) + ")";
    case Kind::Boolean: return *as_boolean() ? "Boolean(true)" : "Boolean(false)";
    case Kind::String: return "String(" + app::text::quoted(*as_string()) + ")";
  }
  return {};
}

std::string HybridValue::to_json() const {
  records::json::Writer writer;
  switch (kind()) {
    case Kind::Number: writer.floating(*as_number()); break;
    case Kind::Boolean: writer.boolean(*as_boolean()); break;
    case Kind::String: writer.string(*as_string()); break;
  }
  return std::move(writer.text());
}

std::string debug_text(const NativeValue& value) {
  return value ? "Some(" + value->debug_text() + ")" : "None";
}

}  // namespace app::core::hybrid
