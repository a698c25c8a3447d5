#pragma once
// What a plain YAML scalar stands for when read, and how a text must be
// written so that every YAML reader reads it back as that same text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace app::records::yaml {

// Reading (YAML 1.2 core forms): null is ~, null, Null, NULL or nothing.
bool is_null_word(std::string_view text);
std::optional<bool> flag_word(std::string_view text);
// An integer (decimal with optional sign, 0o octal, 0x hex): the value, or
// nothing when the text is no integer. Values beyond 64 bits are no integer.
std::optional<std::variant<std::uint64_t, std::int64_t>> integer_word(std::string_view text);
// A float (with point or exponent, .inf, .nan), or an integer too large for 64 bits.
std::optional<double> float_word(std::string_view text);
// How a met plain or quoted scalar is named in failure texts: with its value
// ("string \"abc\"", "integer `5`"), or by its kind alone ("string", "integer").
std::string found_scalar(std::string_view text, bool plain, bool with_value = true);

// Writing.
enum class Style { plain, double_quoted, literal };
// Texts that a YAML 1.1 or 1.2 reader would take for null, a flag, a number,
// a date or a merge key, and texts with carriage returns or other control
// characters, are double-quoted; other texts with line feeds use a literal
// block; the rest is plain where the emitter allows it (else it quotes).
Style style_for(std::string_view text);

}  // namespace app::records::yaml
