#pragma once
// The YAML writer's oracle: libyaml's own emitter, set up as the writer claims
// to lay documents out (two-space indents, unlimited width, Unicode output) and
// given the same events, with each text in the style the writer's rule asks
// for. libyaml then picks the form the grammar allows, as the writer must.
#include <yaml.h>

#include <string>
#include <string_view>

#include "records/yaml/scalar.h"
#include "text/utf8.h"

namespace app::support {

class LibyamlEmitter {
 public:
  LibyamlEmitter() {
    yaml_emitter_initialize(&emitter_);
    yaml_emitter_set_output(&emitter_, append, &out_);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_width(&emitter_, -1);
    yaml_emitter_set_indent(&emitter_, 2);
    yaml_event_t event;
    yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
    emit(event);
    yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
    emit(event);
  }
  ~LibyamlEmitter() { yaml_emitter_delete(&emitter_); }
  LibyamlEmitter(const LibyamlEmitter&) = delete;
  LibyamlEmitter& operator=(const LibyamlEmitter&) = delete;

  void begin_mapping() {
    yaml_event_t event;
    yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    emit(event);
  }
  void end_mapping() {
    yaml_event_t event;
    yaml_mapping_end_event_initialize(&event);
    emit(event);
  }
  void begin_sequence() {
    yaml_event_t event;
    yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
    emit(event);
  }
  void end_sequence() {
    yaml_event_t event;
    yaml_sequence_end_event_initialize(&event);
    emit(event);
  }
  void text(std::string_view value) {
    const std::string checked = text::utf8::repaired(value);
    switch (records::yaml::style_for(checked)) {
      case records::yaml::Style::plain: scalar(checked, YAML_PLAIN_SCALAR_STYLE, true); return;
      case records::yaml::Style::double_quoted: scalar(checked, YAML_DOUBLE_QUOTED_SCALAR_STYLE, true); return;
      case records::yaml::Style::literal: scalar(checked, YAML_LITERAL_SCALAR_STYLE, true); return;
    }
  }
  void word(std::string_view value) { scalar(std::string(value), YAML_PLAIN_SCALAR_STYLE, false); }

  // The document's text, or "<libyaml failed>" when the emitter refused an event.
  std::string finish() {
    yaml_event_t event;
    yaml_document_end_event_initialize(&event, 1);
    emit(event);
    yaml_stream_end_event_initialize(&event);
    emit(event);
    yaml_emitter_flush(&emitter_);
    return ok_ ? out_ : "<libyaml failed>";
  }

 private:
  static int append(void* data, unsigned char* buffer, std::size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
  }
  void emit(yaml_event_t& event) {
    if (ok_ && !yaml_emitter_emit(&emitter_, &event)) ok_ = false;
  }
  // A text may be quoted by the emitter and needs no tag in any style; a word is written plain only.
  void scalar(const std::string& value, yaml_scalar_style_t style, bool is_text) {
    yaml_event_t event;
    yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                 reinterpret_cast<yaml_char_t*>(const_cast<char*>(value.data())),
                                 static_cast<int>(value.size()), 1, is_text ? 1 : 0, style);
    emit(event);
  }

  yaml_emitter_t emitter_{};
  std::string out_;
  bool ok_ = true;
};

}  // namespace app::support
