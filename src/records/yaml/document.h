#pragma once
// A YAML text as a tree of nodes, built from libyaml's events. Nodes live in
// one flat vector and refer to each other by index, so an alias is one more
// reference to its node and a deep tree is dropped without recursion.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app::records::yaml {

struct Node {
  enum class Kind : unsigned char { scalar, sequence, mapping };
  Kind kind = Kind::scalar;
  // A plain scalar can stand for null, a flag or a number; a quoted or block
  // scalar (or one tagged !!str) is always text.
  bool plain = true;
  std::string text;
  std::vector<std::size_t> children;  // sequence items, or mapping keys and values in turn
  std::size_t line = 1;               // both from 1
  std::size_t column = 1;
  // Where the node stands in the text, in bytes: its properties (anchor, tag)
  // and content; a block scalar's span ends after its last line break.
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Document {
  std::vector<Node> nodes;
  std::size_t root = 0;
};

inline constexpr std::string_view kMoreThanOneDocument =
    "deserializing from YAML containing more than one document is not supported";

// Sequences and mappings nested deeper than this fail: no record goes
// nearly as deep, and each level makes the reading of the next one slower.
inline constexpr std::size_t kMaxDepth = 128;

// The one document of the text. An empty text, or one of blank lines and
// comments only, is one document holding an empty plain scalar. A second
// document, a syntax error, an alias to an unknown anchor or nesting deeper
// than kMaxDepth ("nested deeper than 128 levels at line L column C") fails.
std::expected<Document, std::string> parse(std::string_view text);

}  // namespace app::records::yaml
