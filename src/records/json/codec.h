#pragma once
// Typed JSON reading and writing of every kind a record field can hold. The
// reader goes straight from the bytes into the member; nothing is built in between.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "records/json/reader.h"
#include "records/json/writer.h"
#include "records/record.h"
#include "records/text.h"

namespace app::records::json {

template <class T>
bool read(Reader& r, T& out);
template <class T>
void write(Writer& w, const T& value);

namespace detail {

inline bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

template <Integer T>
bool read_integer(Reader& r, T& out) {
  const int c = r.peek();
  if (!is_number_start(c)) return c == -1 ? r.eof_value() : r.invalid_type(expecting<T>());
  Number n;
  if (!r.read_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::unsigned_integer:
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(n.u);
        return true;
      }
      return r.fail_consumed(text::invalid_value(n.found(), expecting<T>()));
    case Number::Kind::negative_integer:
      if constexpr (std::is_signed_v<T>) {
        if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          out = static_cast<T>(n.i);
          return true;
        }
      }
      return r.fail_consumed(text::invalid_value(n.found(), expecting<T>()));
    case Number::Kind::floating: break;
  }
  return r.fail_consumed(text::invalid_type(n.found(), expecting<T>()));
}

// Lists of large records (the nodes of a configuration request: tens of
// thousands) are not grown by doubling, which moves every record again, leaves
// up to half the room unused and, past the allocator's mapping threshold, maps
// fresh pages on every read. Room is made for as many more elements as the
// text left holds at the bytes per element read so far: once after the first
// element and again whenever that room is used up. The room is bounded by
// four times the text left, whatever the text holds, so a list that starts
// with a tiny element cannot reserve without limit.
template <class List>
inline constexpr bool holds_large_records = sizeof(typename List::value_type) >= 256;

template <class List>
void make_room(List& out, std::size_t bytes_read, std::size_t bytes_left) {
  using Element = typename List::value_type;
  if constexpr (holds_large_records<List>) {
    const std::size_t count = out.size();
    const std::size_t by_average = bytes_left / std::max<std::size_t>(bytes_read / count, 1) + 1;
    const std::size_t bound = std::max(count, 4 * bytes_left / sizeof(Element) + 1);
    out.reserve(count + std::min(by_average, bound));
  }
}

// Lists of small values (a node's protocols, its tags) mostly hold a few:
// room for four at the first element spares the allocations of growing from one.
template <class List>
void make_first_room(List& out) {
  if constexpr (!holds_large_records<List>) out.reserve(4);
}

template <class List>
bool needs_room(const List& out) {
  return holds_large_records<List> && out.size() == out.capacity();
}

// Gives back the room a guess left unused when it is more than the list
// itself: moving the elements costs as much as the list's read, so a guess
// that was about right keeps its spare room.
template <class List>
void drop_spare_room(List& out) {
  if constexpr (holds_large_records<List>) {
    if (out.capacity() > 2 * out.size() + 16) out.shrink_to_fit();
  }
}

template <Declared T>
bool read_object_form(Reader& r, T& out) {
  std::uint64_t seen = 0;
  std::size_t hint = 0;
  bool first = true;
  std::string_view key;
  for (;;) {
    const int more = r.next_key(first, key);
    if (more < 0) return false;
    if (more == 0) break;
    const int index = records::detail::find_key<T>(key, hint);
    if (index < 0) {
      if (!r.colon() || !r.skip_value()) return false;
      continue;
    }
    const auto bit = std::uint64_t{1} << index;
    if (seen & bit) return r.fail_pending(text::duplicate_field(key));
    if (!r.colon()) return false;
    seen |= bit;
    hint = static_cast<std::size_t>(index) + 1;
    const bool ok = records::detail::with_field<T>(static_cast<std::size_t>(index), [&](auto i) {
      return read(r, out.*(records::detail::field_at<T, decltype(i)::value>().member));
    });
    if (!ok) return false;
  }
  if (const auto missing = records::detail::first_missing<T>(seen)) {
    return r.fail_pending(text::missing_field(*missing));
  }
  return true;
}

template <Declared T>
bool read_array_form(Reader& r, T& out) {
  constexpr auto& layout = layout_of<T>;
  bool first = true;
  std::size_t count = 0;
  auto one = [&](auto i) {
    const int more = r.next_element(first);
    if (more < 0) return false;
    if (more == 0) return r.fail_pending(text::invalid_length(count, text::array_form(layout.name, layout.size)));
    if (!read(r, out.*(records::detail::field_at<T, decltype(i)::value>().member))) return false;
    ++count;
    return true;
  };
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (one(std::integral_constant<std::size_t, I>{}) && ...);
  }(std::make_index_sequence<layout.size>{});
}

template <Declared T>
bool read_record(Reader& r, T& out) {
  const int c = r.peek();
  if (c != '{' && c != '[') return c == -1 ? r.eof_value() : r.invalid_type(expecting<T>());
  const bool object = c == '{';
  if (!r.enter()) return false;
  if (!(object ? read_object_form(r, out) : read_array_form(r, out))) {
    object ? r.settle_object() : r.settle_array();
    return false;
  }
  r.leave();
  return object ? r.end_object() : r.end_array();
}

template <Declared T>
void write_record(Writer& w, const T& value) {
  w.put('{');
  bool first = true;
  records::detail::for_each_written_field(value, [&](std::string_view key, const auto& member) {
    if (!first) w.put(',');
    first = false;
    w.key(key);
    write(w, member);
  });
  w.put('}');
}

}  // namespace detail

template <class T>
bool read(Reader& r, T& out) {
  if constexpr (is_optional<T>) {
    if (r.peek() == 'n') {
      out.reset();
      return r.read_word("null");
    }
    return read(r, out.emplace());
  } else if constexpr (std::same_as<T, std::string>) {
    const int c = r.peek();
    if (c == '"') {
      std::string_view s;
      if (!r.read_string(s)) return false;
      out.assign(s);
      return true;
    }
    return c == -1 ? r.eof_value() : r.invalid_type("a string");
  } else if constexpr (std::same_as<T, bool>) {
    const int c = r.peek();
    if (c == 't') {
      out = true;
      return r.read_word("true");
    }
    if (c == 'f') {
      out = false;
      return r.read_word("false");
    }
    return c == -1 ? r.eof_value() : r.invalid_type("a boolean");
  } else if constexpr (Integer<T>) {
    return detail::read_integer(r, out);
  } else if constexpr (std::same_as<T, double>) {
    const int c = r.peek();
    if (!detail::is_number_start(c)) return c == -1 ? r.eof_value() : r.invalid_type("f64");
    Number n;
    if (!r.read_number(n)) return false;
    out = n.kind == Number::Kind::floating       ? n.f
          : n.kind == Number::Kind::unsigned_integer ? static_cast<double>(n.u)
                                                     : static_cast<double>(n.i);
    return true;
  } else if constexpr (ValueSet<T>) {
    using U = std::underlying_type_t<T>;
    U raw{};
    if (!read(r, raw)) return false;
    constexpr auto allowed = allowed_values(static_cast<const T*>(nullptr));
    for (const auto v : allowed) {
      if (v == raw) {
        out = static_cast<T>(raw);
        return true;
      }
    }
    std::string list;
    for (const auto v : allowed) list += (list.empty() ? "" : ", ") + std::to_string(v);
    // A value outside the set is a failure of the record that holds it.
    return r.fail_pending("invalid value: " + std::to_string(raw) + ", expected one of: " + list);
  } else if constexpr (is_list<T>) {
    const int c = r.peek();
    if (c != '[') return c == -1 ? r.eof_value() : r.invalid_type("a sequence");
    if (!r.enter()) return false;
    out.clear();
    bool first = true;
    const std::size_t start = r.consumed();
    for (;;) {
      const int more = r.next_element(first);
      if (more < 0) return false;
      if (more == 0) break;
      if (out.empty()) {
        detail::make_first_room(out);
      } else if (detail::needs_room(out)) {
        detail::make_room(out, r.consumed() - start, r.left());
      }
      if (!read(r, out.emplace_back())) {
        r.settle_array();
        return false;
      }
    }
    detail::drop_spare_room(out);
    r.leave();
    return r.end_array();
  } else if constexpr (is_map<T>) {
    const int c = r.peek();
    if (c != '{') return c == -1 ? r.eof_value() : r.invalid_type("a map");
    if (!r.enter()) return false;
    out.clear();
    bool first = true;
    std::string_view key;
    for (;;) {
      const int more = r.next_key(first, key);
      if (more < 0) return false;
      if (more == 0) break;
      std::string name(key);
      typename T::mapped_type value{};
      if (!r.colon()) return false;
      if (!read(r, value)) {
        r.settle_object();
        return false;
      }
      out.insert_or_assign(std::move(name), std::move(value));  // a repeated name: the later value wins
    }
    r.leave();
    return r.end_object();
  } else if constexpr (std::same_as<T, JsonValue>) {
    return r.read_any(out);
  } else {
    return detail::read_record(r, out);
  }
}

template <class T>
void write(Writer& w, const T& value) {
  if constexpr (is_optional<T>) {
    if (value) {
      write(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (std::same_as<T, std::string>) {
    w.string(value);
  } else if constexpr (std::same_as<T, bool>) {
    w.boolean(value);
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      w.integer(static_cast<std::int64_t>(value));
    } else {
      w.integer(static_cast<std::uint64_t>(value));
    }
  } else if constexpr (std::same_as<T, double>) {
    w.floating(value);
  } else if constexpr (ValueSet<T>) {
    write(w, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (is_list<T>) {
    w.put('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) w.put(',');
      first = false;
      write(w, item);
    }
    w.put(']');
  } else if constexpr (is_map<T>) {
    w.put('{');
    bool first = true;
    for (const auto& [name, item] : value) {
      if (!first) w.put(',');
      first = false;
      w.key(name);
      write(w, item);
    }
    w.put('}');
  } else if constexpr (std::same_as<T, JsonValue>) {
    w.value(value);
  } else {
    detail::write_record(w, value);
  }
}

}  // namespace app::records::json
