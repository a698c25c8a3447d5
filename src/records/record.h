#pragma once
// The record declaration: a record is declared once, beside its struct, as
// its name for failure texts, what its writers do with an optional field that
// has no value, and its fields in order with their wire keys:
//
//   struct Tun { bool enable; std::string stack; std::optional<std::vector<std::string>> dns_hijack; ... };
//   constexpr auto describe(const Tun*) {
//     return record("Tun", Absent::skip,
//                   field("enable", &Tun::enable),
//                   field("stack", &Tun::stack),
//                   field("dns-hijack", &Tun::dns_hijack), ...);
//   }
//
// The declaration order is the writing order and the order of the array form.
// A field is optional exactly when its member is a std::optional (or a Boxed,
// its form on the heap for large sections most records leave out); every
// other field is required. The kind of each value follows from the member's type:
// std::string (text), bool (flag), fixed-width integers, double, std::vector
// (list), std::map<std::string, X> (map), JsonValue (any JSON value), another
// declared record, or an enum with a declared set of values (see allowed_values).
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "records/boxed.h"
#include "records/json/value.h"

namespace app::records {

// What the writers do with an optional field that has no value.
enum class Absent { skip, null };

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class... Members>
struct Layout {
  std::string_view name;
  Absent absent;
  std::tuple<Field<Record, Members>...> fields;
  static constexpr std::size_t size = sizeof...(Members);
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

template <class Record, class... Members>
constexpr Layout<Record, Members...> record(std::string_view name, Absent absent, Field<Record, Members>... fields) {
  static_assert(sizeof...(Members) <= 64, "a record holds at most 64 fields");
  return {name, absent, {fields...}};
}

// The declaration of a record that takes some of its fields from a base
// struct: record_of<Node>("Node", Absent::null, field("id", &Node::id), field("name", &Proxy::name), ...).
template <class Record, class... Owners, class... Members>
constexpr Layout<Record, Members...> record_of(std::string_view name, Absent absent,
                                                Field<Owners, Members>... fields) {
  static_assert((std::is_base_of_v<Owners, Record> && ...), "every field must be a member of the record");
  static_assert(sizeof...(Members) <= 64, "a record holds at most 64 fields");
  return {name, absent, {Field<Record, Members>{fields.key, fields.member}...}};
}

// --- kinds ------------------------------------------------------------------

template <class T>
concept Declared = requires { describe(static_cast<const T*>(nullptr)); };

template <Declared T>
inline constexpr auto layout_of = describe(static_cast<const T*>(nullptr));

// An enum whose valid underlying values are listed:
//   constexpr auto allowed_values(const NodeStatus*) { return std::array<std::uint8_t, 3>{0, 1, 2}; }
template <class T>
concept ValueSet = std::is_enum_v<T> && requires { allowed_values(static_cast<const T*>(nullptr)); };

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptional<Boxed<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional = IsOptional<T>::value;

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
inline constexpr bool is_list = IsList<T>::value;

template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};
template <class T>
inline constexpr bool is_map = IsMap<T>::value;

// The word that names a kind in failure texts.
template <class T>
std::string expecting() {
  if constexpr (is_optional<T>) {
    return expecting<typename T::value_type>();
  } else if constexpr (std::same_as<T, std::string>) {
    return "a string";
  } else if constexpr (std::same_as<T, bool>) {
    return "a boolean";
  } else if constexpr (Integer<T>) {
    return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::same_as<T, double>) {
    return "f64";
  } else if constexpr (ValueSet<T>) {
    return expecting<std::underlying_type_t<T>>();
  } else if constexpr (is_list<T>) {
    return "a sequence";
  } else if constexpr (is_map<T>) {
    return "a map";
  } else if constexpr (std::same_as<T, JsonValue>) {
    return "any valid JSON value";
  } else {
    static_assert(Declared<T>, "no reading rule for this member type");
    return "struct " + std::string(layout_of<T>.name);
  }
}

namespace detail {

template <Declared T>
constexpr auto keys_of() {
  constexpr auto& layout = layout_of<T>;
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    layout.fields);
}

template <Declared T>
constexpr std::uint64_t required_mask() {
  constexpr auto& layout = layout_of<T>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::uint64_t mask = 0;
    ((mask |= is_optional<std::remove_cvref_t<decltype(std::declval<T>().*(std::get<I>(layout.fields).member))>>
                  ? 0
                  : std::uint64_t{1} << I),
     ...);
    return mask;
  }(std::make_index_sequence<layout.size>{});
}

// Whether two keys are equal; their sizes and first bytes are compared
// first, which tells most keys of a record apart without a call to compare.
constexpr bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

// A record's field indices grouped by the length of their keys, so a key is
// compared only with the keys of its own length.
template <std::size_t N>
struct KeysByLength {
  static constexpr std::size_t lengths = 32;  // longer keys share the last group
  std::array<std::size_t, N> fields{};        // field indices, group after group
  std::array<std::size_t, lengths + 1> starts{};  // group L is fields[starts[L], starts[L + 1])
  static constexpr std::size_t group_of(std::size_t length) { return length < lengths ? length : lengths - 1; }
};

template <Declared T>
constexpr auto keys_by_length() {
  constexpr auto keys = keys_of<T>();
  KeysByLength<keys.size()> index;
  for (std::size_t group = 0, at = 0; group < index.lengths; ++group) {
    index.starts[group] = at;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (index.group_of(keys[i].size()) == group) index.fields[at++] = i;
    index.starts[group + 1] = at;
  }
  return index;
}

// The index of the field with this key, or -1. Keys usually arrive in
// declaration order, so the field after the previous one is tried first.
template <Declared T>
int find_key(std::string_view key, std::size_t hint) {
  static constexpr auto keys = keys_of<T>();
  static constexpr auto by_length = keys_by_length<T>();
  if (hint < keys.size() && same_key(keys[hint], key)) return static_cast<int>(hint);
  const std::size_t group = by_length.group_of(key.size());
  for (std::size_t at = by_length.starts[group]; at < by_length.starts[group + 1]; ++at) {
    if (same_key(keys[by_length.fields[at]], key)) return static_cast<int>(by_length.fields[at]);
  }
  return -1;
}

// Calls fn(std::integral_constant<std::size_t, I>) for the field whose index is given.
template <Declared T, class Fn>
decltype(auto) with_field(std::size_t index, Fn&& fn) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    static_cast<void>(((index == I ? (ok = fn(std::integral_constant<std::size_t, I>{}), true) : false) || ...));
    return ok;
  }(std::make_index_sequence<layout_of<T>.size>{});
}

template <Declared T, class Fn>
void for_each_field(Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (fn(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<layout_of<T>.size>{});
}

template <Declared T, std::size_t I>
constexpr const auto& field_at() {
  return std::get<I>(layout_of<T>.fields);
}

// The key of the first required field, in declaration order, whose bit is not
// in seen (bit I stands for field I), or none when every required field was met.
template <Declared T>
std::optional<std::string_view> first_missing(std::uint64_t seen) {
  constexpr std::uint64_t required = required_mask<T>();
  if ((seen & required) == required) return std::nullopt;
  static constexpr auto keys = keys_of<T>();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto bit = std::uint64_t{1} << i;
    if ((required & bit) && !(seen & bit)) return keys[i];
  }
  return std::nullopt;
}

// Calls fn(key, member) for every field a writer puts out, in declaration
// order: an optional field without a value is left out when the record skips
// absent fields.
template <Declared T, class Fn>
void for_each_written_field(const T& value, Fn&& fn) {
  for_each_field<T>([&](auto i) {
    const auto& f = field_at<T, decltype(i)::value>();
    const auto& member = value.*(f.member);
    if constexpr (is_optional<std::remove_cvref_t<decltype(member)>>) {
      if (!member && layout_of<T>.absent == Absent::skip) return;
    }
    fn(f.key, member);
  });
}

}  // namespace detail

}  // namespace app::records
