#pragma once
// The named arguments of a command (one JSON object, as the page's invoke
// sends them) read into a declared record:
//
//   struct CopyArguments { std::string source; std::string destination; };
//   constexpr auto describe(const CopyArguments*) {
//     return record("copy arguments", Absent::skip, field("source", &CopyArguments::source),
//                   field("destination", &CopyArguments::destination));
//   }
//   auto arguments = read_arguments<CopyArguments>(args, "fs|copy_file");
//
// Each argument is read by the JSON record reader, so it follows the same
// rules as every other record. A missing or null argument leaves an optional
// field empty and fails a required one; arguments the record does not declare
// are ignored. The first field, in declaration order, that cannot be read
// fails the whole read with argument_error and the field's kind.
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "records/json.h"
#include "records/record.h"

namespace app::records {

// "invalid argument <key> of command <command>: expected <kind>"; commands
// use it too for arguments that read but make no sense.
std::string argument_error(std::string_view command, std::string_view key, std::string_view kind);

// How a failure text names what a field takes: "text", "boolean", "number",
// "a whole number", "a list", "an object of texts", "{type: text, data: text}".
template <class T>
std::string argument_kind() {
  if constexpr (is_optional<T>) {
    return argument_kind<typename T::value_type>();
  } else if constexpr (std::same_as<T, std::string>) {
    return "text";
  } else if constexpr (std::same_as<T, bool>) {
    return "boolean";
  } else if constexpr (std::same_as<T, double>) {
    return "number";
  } else if constexpr (Integer<T>) {
    using limits = std::numeric_limits<T>;
    if constexpr (std::is_unsigned_v<T>) {
      if constexpr (limits::max() == std::numeric_limits<std::uint64_t>::max()) return "a whole number";
      return "a whole number up to " + std::to_string(limits::max());
    } else {
      if constexpr (limits::min() == std::numeric_limits<std::int64_t>::min()) return "an integer";
      return "an integer from " + std::to_string(limits::min()) + " to " + std::to_string(limits::max());
    }
  } else if constexpr (ValueSet<T>) {
    return argument_kind<std::underlying_type_t<T>>();
  } else if constexpr (is_list<T>) {
    return "a list";
  } else if constexpr (is_map<T>) {
    if constexpr (std::same_as<typename T::mapped_type, std::string>) return "an object of texts";
    return "an object";
  } else if constexpr (std::same_as<T, JsonValue>) {
    return "a value";
  } else {
    std::string kind = "{";
    detail::for_each_field<T>([&kind](auto i) {
      const auto& f = detail::field_at<T, decltype(i)::value>();
      using Member = std::remove_cvref_t<decltype(std::declval<T>().*(f.member))>;
      if (kind.size() > 1) kind += ", ";
      kind.append(f.key).append(": ").append(argument_kind<Member>());
    });
    return kind + "}";
  }
}

template <Declared T>
std::expected<T, std::string> read_arguments(const JsonValue& args, std::string_view command) {
  T out{};
  std::optional<std::string> failure;
  detail::for_each_field<T>([&](auto i) {
    if (failure) return;
    const auto& f = detail::field_at<T, decltype(i)::value>();
    auto& member = out.*(f.member);
    using Member = std::remove_cvref_t<decltype(member)>;
    const JsonValue* value = args.find(f.key);
    if (value == nullptr || value->is_null()) {
      if constexpr (!is_optional<Member>) failure = argument_error(command, f.key, argument_kind<Member>());
      return;
    }
    // Arguments are small: writing one back to text keeps a single set of reading rules.
    auto read = from_json<Member>(json::write(*value));
    if (!read) {
      failure = argument_error(command, f.key, argument_kind<Member>());
      return;
    }
    member = std::move(*read);
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

}  // namespace app::records
