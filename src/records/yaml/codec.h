/*
 * Converts between YAML and typed values with two recursive templates that pick a branch from the
 * C++ type at compile time. Reading walks the parsed tree by node index, and a Reader carries the
 * current path, the visit count and the first failure. A failing step returns false, its callers
 * pass that up, and the text waits in the Reader. Writing mirrors this by sending begin, end, word
 * and text events to an emitter. Records go through their descriptions in both directions.
 */
#pragma once
// Typed YAML reading (from the node tree) and writing (through a writer with
// the events of yaml::Writer) of every kind a record field can hold.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"
#include "records/text.h"
#include "records/yaml/document.h"
#include "records/yaml/writer.h"
#include "records/yaml/scalar.h"

namespace app::records::yaml {

// Whether failure texts show the values met, or name them by their kind only
// (for files whose content must not reach a failure text).
enum class FoundValues { shown, kind_only };

// The state of one read over one document. It refers to the document without owning it, so the
// document must outlive the reader. The visit count and the error are not reset, so a second read
// needs a fresh Reader.
class Reader {
 public:
  explicit Reader(const Document& doc, FoundValues values = FoundValues::shown) : doc_(doc), values_(values) {}

  // Counts the visit but does not refuse it; the generic read does that by asking exhausted()
  // first. The index must belong to this document, as it is not checked.
  const Node& node(std::size_t index) {
    // Aliases let a small text name one node many times; reading stops long
    // before such repetition could run away.
    ++visits_;
    return doc_.nodes[index];
  }
  bool exhausted() const { return visits_ > kVisitLimit; }

  // A failure of the value at this node: the place of the value inside the
  // document first, then the text, then the position.
  bool fail(std::size_t index, const std::string& message);
  const std::string& error() const { return error_; }

  // How the failure texts name a met node, or a met integer.
  std::string found(const Node& n) const;
  template <class Integer>
  std::string found_integer(Integer value) const {
    return values_ == FoundValues::shown ? text::found_integer(value) : "integer";
  }

  // The key is kept as a view, so its characters must stay alive until the matching leave(). Each
  // enter needs one leave, or later failures would name the wrong place.
  void enter(std::string_view key) { path_.push_back({key, 0, false}); }
  void enter(std::size_t item) { path_.push_back({{}, item, true}); }
  void leave() { path_.pop_back(); }

 private:
  // is_item tells which of the other two members counts: the position in a sequence, or the key.
  struct Step {
    std::string_view key;
    std::size_t item;
    bool is_item;
  };
  static constexpr std::size_t kVisitLimit = 1'000'000;
  const Document& doc_;
  FoundValues values_;
  std::vector<Step> path_;
  // Empty means that nothing has failed yet; fail relies on this to keep the first text.
  std::string error_;
  std::size_t visits_ = 0;
};

// Returns false in every case, so a caller can fail and return in one statement. Call it before
// leaving the enclosing steps, because the place is built from the path as it stands: key
// "proxies", item 2 and key "port" give "proxies[2].port: " ahead of the message. A later failure
// does not replace the first.
inline bool Reader::fail(std::size_t index, const std::string& message) {
  if (!error_.empty()) return false;
  std::string place;
  for (const auto& step : path_) {
    if (step.is_item) {
      place += "[" + std::to_string(step.item) + "]";
    } else {
      if (!place.empty()) place += '.';
      place += step.key;
    }
  }
  const auto& n = doc_.nodes[index];
  error_ = (place.empty() ? "" : place + ": ") + message + " at line " + std::to_string(n.line) + " column " +
           std::to_string(n.column);
  return false;
}

// Declared ahead of the record helpers, which call these for their members while the definitions
// below call the helpers in turn.
template <class T>
bool read(Reader& r, std::size_t index, T& out);
// Out is yaml::Writer; tests hand the same events to an independent emitter.
template <class Out, class T>
void write(Out& e, const T& value);

inline std::string Reader::found(const Node& n) const {
  switch (n.kind) {
    case Node::Kind::sequence: return "sequence";
    case Node::Kind::mapping: return "map";
    case Node::Kind::scalar: break;
  }
  return found_scalar(n.text, n.plain, values_ == FoundValues::shown);
}

namespace detail {

// Only a plain scalar can be null; a quoted "null" is a string.
inline bool plain_null(const Node& n) { return n.kind == Node::Kind::scalar && n.plain && is_null_word(n.text); }
inline bool plain_empty(const Node& n) { return n.kind == Node::Kind::scalar && n.plain && n.text.empty(); }

// Matches the mapping's keys to the described fields, reads each known one into its member, then
// checks for fields that did not come. On failure, out keeps the members read so far.
template <Declared T>
bool read_record(Reader& r, std::size_t index, T& out) {
  const Node& n = r.node(index);
  if (n.kind != Node::Kind::mapping) {
    // A null or empty value stands for a mapping without keys.
    if (!plain_null(n)) return r.fail(index, text::invalid_type(r.found(n), expecting<T>()));
  }
  // One bit for each field index, which limits a record to 64 fields.
  std::uint64_t seen = 0;
  std::size_t hint = 0;
  const auto& children = n.children;
  // Children alternate key and value, so the pair at k is a key at k and its value at k + 1.
  for (std::size_t k = 0; k + 1 < children.size(); k += 2) {
    const Node& key = r.node(children[k]);
    if (key.kind != Node::Kind::scalar) continue;
    const int field = records::detail::find_key<T>(key.text, hint);
    // An unknown key is passed over with its value unread, so nothing inside that value can fail
    // the read.
    if (field < 0) continue;
    const auto bit = std::uint64_t{1} << field;
    if (seen & bit) return r.fail(children[k], text::duplicate_field(key.text));
    seen |= bit;
    // The next search starts from the following field, which suits keys in declaration order.
    // After the last field the hint equals the field count.
    hint = static_cast<std::size_t>(field) + 1;
    const std::size_t value = children[k + 1];
    // with_field turns the runtime index into a compile-time one, so that read is instantiated for
    // the member's own type.
    const bool ok = records::detail::with_field<T>(static_cast<std::size_t>(field), [&](auto i) {
      const auto& f = records::detail::field_at<T, decltype(i)::value>();
      r.enter(f.key);
      const bool read_ok = read(r, value, out.*(f.member));
      r.leave();
      return read_ok;
    });
    if (!ok) return false;
  }
  // Reported at the record's own node, since a missing key has no place of its own.
  if (const auto missing = records::detail::first_missing<T>(seen)) return r.fail(index, text::missing_field(*missing));
  return true;
}

template <class Out, Declared T>
void write_record(Out& e, const T& value) {
  e.begin_mapping();
  records::detail::for_each_written_field(value, [&](std::string_view key, const auto& member) {
    e.word(key);  // the format's own key names are written as they are spelt
    write(e, member);
  });
  e.end_mapping();
}

}  // namespace detail

// Reads the node at index into out, choosing the branch by T. After a failure out may be partly
// filled, so callers should drop it.
template <class T>
bool read(Reader& r, std::size_t index, T& out) {
  if (r.exhausted()) return r.fail(index, "repetition limit exceeded");
  const Node& n = r.node(index);
  if constexpr (is_optional<T>) {
    if (detail::plain_null(n)) {
      out.reset();
      return true;
    }
    // The same node is read again as the inner type and so counts as two visits.
    return read(r, index, out.emplace());
  } else if constexpr (std::same_as<T, std::string>) {
    if (n.kind != Node::Kind::scalar) return r.fail(index, text::invalid_type(r.found(n), "a string"));
    // Any scalar will do, quoted or plain, and its text is taken as it stands: 123 gives "123",
    // and a plain null gives "null" unless the field is optional.
    out = n.text;
    return true;
  } else if constexpr (std::same_as<T, bool>) {
    // Only plain scalars are tried, so a quoted "true" is a string and fails here.
    const auto flag = n.kind == Node::Kind::scalar && n.plain ? flag_word(n.text) : std::nullopt;
    if (!flag) return r.fail(index, text::invalid_type(r.found(n), "a boolean"));
    out = *flag;
    return true;
  } else if constexpr (Integer<T>) {
    const auto integer = n.kind == Node::Kind::scalar && n.plain ? integer_word(n.text) : std::nullopt;
    if (!integer) return r.fail(index, text::invalid_type(r.found(n), expecting<T>()));
    if (const auto* u = std::get_if<std::uint64_t>(&*integer)) {
      // Compared at 64 bits before narrowing: for a 16-bit unsigned field 65535 passes, while
      // 70000 fails instead of wrapping round.
      if (*u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(*u);
        return true;
      }
      return r.fail(index, text::invalid_value(r.found_integer(*u), expecting<T>()));
    }
    const auto i = std::get<std::int64_t>(*integer);
    // A value held as int64_t can fit only a signed T: for an 8-bit one -128 passes and -129
    // fails. An unsigned T goes straight to the failure below.
    if constexpr (std::is_signed_v<T>) {
      if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
        out = static_cast<T>(i);
        return true;
      }
    }
    return r.fail(index, text::invalid_value(r.found_integer(i), expecting<T>()));
  } else if constexpr (std::same_as<T, double>) {
    if (n.kind == Node::Kind::scalar && n.plain) {
      // Integers are tried first, so 5 is accepted as 5.0; very large ones round to the nearest
      // double.
      if (const auto integer = integer_word(n.text)) {
        out = std::visit([](auto v) { return static_cast<double>(v); }, *integer);
        return true;
      }
      if (const auto number = float_word(n.text)) {
        out = *number;
        return true;
      }
    }
    return r.fail(index, text::invalid_type(r.found(n), "f64"));
  } else if constexpr (ValueSet<T>) {
    std::underlying_type_t<T> raw{};
    // Read as the underlying number first, so a wrong kind or an out-of-range number fails before
    // the set of allowed values is consulted.
    if (!read(r, index, raw)) return false;
    std::string list;
    for (const auto v : allowed_values(static_cast<const T*>(nullptr))) {
      if (v == raw) {
        out = static_cast<T>(raw);
        return true;
      }
      list += (list.empty() ? "" : ", ") + std::to_string(v);
    }
    return r.fail(index, "invalid value: " + std::to_string(raw) + ", expected one of: " + list);
  } else if constexpr (is_list<T>) {
    out.clear();
    // Only a value with no text at all stands for an empty list; the written word null fails as
    // not being a sequence.
    if (detail::plain_empty(n)) return true;
    if (n.kind != Node::Kind::sequence) return r.fail(index, text::invalid_type(r.found(n), "a sequence"));
    const auto& items = n.children;
    for (std::size_t k = 0; k < items.size(); ++k) {
      r.enter(k);
      const bool ok = read(r, items[k], out.emplace_back());
      r.leave();
      if (!ok) return false;
    }
    return true;
  } else if constexpr (is_map<T>) {
    out.clear();
    // Unlike a list, a map also takes a written null as empty.
    if (detail::plain_null(n)) return true;
    if (n.kind != Node::Kind::mapping) return r.fail(index, text::invalid_type(r.found(n), "a map"));
    const auto& children = n.children;
    for (std::size_t k = 0; k + 1 < children.size(); k += 2) {
      std::string name;
      if (!read(r, children[k], name)) return false;
      typename T::mapped_type value{};
      // The view points into the document's own text, which outlasts this step of the path.
      r.enter(std::string_view(r.node(children[k]).text));
      const bool ok = read(r, children[k + 1], value);
      r.leave();
      if (!ok) return false;
      // When a name comes twice, the later entry replaces the earlier one, whereas a record fails
      // on a repeated field.
      out.insert_or_assign(std::move(name), std::move(value));
    }
    return true;
  } else {
    static_assert(!std::same_as<T, JsonValue>, "any JSON value is read from JSON only");
    return detail::read_record(r, index, out);
  }
}

// Sends one value's events to the emitter. Strings go through text() and fixed spellings through
// word(), which lets the emitter tell the string "true" from the boolean.
template <class Out, class T>
void write(Out& e, const T& value) {
  if constexpr (is_optional<T>) {
    if (value) {
      write(e, *value);
    } else {
      e.word("null");
    }
  } else if constexpr (std::same_as<T, std::string>) {
    e.text(value);
  } else if constexpr (std::same_as<T, bool>) {
    e.word(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    e.word(std::to_string(value));
  } else if constexpr (std::same_as<T, double>) {
    // format_float keeps ".0" on whole values, so 5.0 does not turn into the integer 5.
    e.word(text::format_float(value));
  } else if constexpr (ValueSet<T>) {
    e.word(std::to_string(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (is_list<T>) {
    e.begin_sequence();
    for (const auto& item : value) write(e, item);
    e.end_sequence();
  } else if constexpr (is_map<T>) {
    e.begin_mapping();
    for (const auto& [name, item] : value) {
      // Map names are data, so they go through text(), while a record's keys are written as words.
      e.text(name);
      write(e, item);
    }
    e.end_mapping();
  } else {
    static_assert(!std::same_as<T, JsonValue>, "any JSON value is written to JSON only");
    detail::write_record(e, value);
  }
}

}  // namespace app::records::yaml
