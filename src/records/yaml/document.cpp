/*
 * Pulls events from libyaml one at a time and grows a flat vector of nodes from them. `open` is
 * the stack of collections not yet ended: a new node is attached to its top, or becomes the root
 * when the stack is empty. Anchors map names to node indexes, so an alias adds an existing index
 * to its parent instead of a new node. ByteOffsets turns libyaml's character marks into the byte
 * spans that nodes keep. The first error ends the loop and is returned as text.
 */
#include "records/yaml/document.h"

#include <yaml.h>

#include <map>
#include <memory>

#include "text/utf8.h"

namespace app::records::yaml {
namespace {

std::string at(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

std::string syntax_error(const yaml_parser_t& parser) {
  std::string message = parser.problem != nullptr ? parser.problem : "malformed YAML";
  message += at(parser.problem_mark);
  if (parser.context != nullptr) message += std::string(", ") + parser.context + at(parser.context_mark);
  return message;
}

struct ParserGuard {
  yaml_parser_t parser{};
  ParserGuard() { yaml_parser_initialize(&parser); }
  ~ParserGuard() { yaml_parser_delete(&parser); }
  ParserGuard(const ParserGuard&) = delete;
  ParserGuard& operator=(const ParserGuard&) = delete;
};

// The event starts zeroed, so there is nothing to free when parsing fails before filling it.
// Deletion frees the event's strings, which is why parse copies values and anchor names out.
struct EventGuard {
  yaml_event_t event{};
  ~EventGuard() { yaml_event_delete(&event); }
};

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

std::string too_deep() { return "nested deeper than " + std::to_string(kMaxDepth) + " levels"; }

// libyaml's marks count characters (a leading byte order mark not included);
// nodes keep byte offsets. Marks arrive nearly in order, so the count goes on
// from the last one asked for.
class ByteOffsets {
 public:
  explicit ByteOffsets(std::string_view text)
      : text_(text), first_byte_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0), byte_(first_byte_) {}

  // In the text `é: 1` the mark of `1` has index 3; stepping over é (two bytes), the colon and the
  // space gives byte 4. A mark before the last one asked for restarts the count from the front.
  std::size_t at(const yaml_mark_t& mark) {
    if (mark.index < index_) {
      index_ = 0;
      byte_ = first_byte_;
    }
    for (; index_ < mark.index && byte_ < text_.size(); ++index_) byte_ += app::text::utf8::next(text_, byte_).length;
    return byte_;
  }

 private:
  std::string_view text_;
  std::size_t first_byte_;
  std::size_t byte_;
  std::size_t index_ = 0;
};

}  // namespace

std::expected<Document, std::string> parse(std::string_view text) {
  ParserGuard guard;
  // The parser reads the caller's buffer in place. The guard deletes it before parse returns, so
  // the view need not outlive the call.
  yaml_parser_set_input_string(&guard.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

  Document doc;
  ByteOffsets offsets(text);
  bool has_root = false;
  int documents = 0;
  std::vector<std::size_t> open;                       // collections being filled
  std::vector<std::string> open_anchors;               // their anchors, registered when they close
  std::map<std::string, std::size_t, std::less<>> anchors;

  auto attach = [&](std::size_t index) {
    if (open.empty()) {
      doc.root = index;
      has_root = true;
    } else {
      doc.nodes[open.back()].children.push_back(index);
    }
  };
  // Returns an index, not a reference, because a later push_back may move the nodes.
  auto add = [&](Node::Kind kind, const yaml_mark_t& mark) {
    Node node;
    node.kind = kind;
    node.line = mark.line + 1;
    node.column = mark.column + 1;
    node.begin = node.end = offsets.at(mark);
    doc.nodes.push_back(std::move(node));
    return doc.nodes.size() - 1;
  };
  auto anchor_text = [](const yaml_char_t* anchor) {
    return anchor != nullptr ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
  };

  for (;;) {
    EventGuard e;
    if (!yaml_parser_parse(&guard.parser, &e.event)) return std::unexpected(syntax_error(guard.parser));
    const auto& ev = e.event;
    switch (ev.type) {
      case YAML_STREAM_END_EVENT: {
        // The stream held no document. A default Node is plain with empty text, which is_null_word
        // takes for null.
        if (!has_root) {
          doc.nodes.clear();
          add(Node::Kind::scalar, ev.start_mark);
          doc.root = 0;
        }
        return doc;
      }
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) return std::unexpected(std::string(kMoreThanOneDocument));
        break;
      case YAML_SCALAR_EVENT: {
        const auto index = add(Node::Kind::scalar, ev.start_mark);
        // The reference stays valid through this case, since nothing below appends to doc.nodes.
        auto& node = doc.nodes[index];
        node.end = offsets.at(ev.end_mark);
        // The length is passed because an escape in a double-quoted scalar can put a NUL inside
        // the value.
        node.text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
        const bool str_tag = ev.data.scalar.tag != nullptr &&
                             kStrTag == reinterpret_cast<const char*>(ev.data.scalar.tag);
        node.plain = ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !str_tag;
        attach(index);
        // A name used again replaces the earlier entry, so an alias means the latest node
        // registered under it.
        if (ev.data.scalar.anchor != nullptr) anchors[anchor_text(ev.data.scalar.anchor)] = index;
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // Stopped here, the reader has scanned only a little past this
        // point, so a text nested deeper than any record costs no more than
        // its first levels (the reader's work per level grows with the depth).
        if (open.size() == kMaxDepth) return std::unexpected(too_deep() + at(ev.start_mark));
        const bool sequence = ev.type == YAML_SEQUENCE_START_EVENT;
        const auto index = add(sequence ? Node::Kind::sequence : Node::Kind::mapping, ev.start_mark);
        attach(index);
        open.push_back(index);
        open_anchors.push_back(anchor_text(sequence ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        doc.nodes[open.back()].end = offsets.at(ev.end_mark);
        // Registered only now, so that no node can hold an alias to itself.
        if (!open_anchors.back().empty()) anchors[open_anchors.back()] = open.back();
        open.pop_back();
        open_anchors.pop_back();
        break;
      case YAML_ALIAS_EVENT: {
        const auto found = anchors.find(anchor_text(ev.data.alias.anchor));
        if (found == anchors.end()) return std::unexpected("unknown anchor" + at(ev.start_mark));
        attach(found->second);
        break;
      }
      default: break;
    }
  }
}

}  // namespace app::records::yaml
