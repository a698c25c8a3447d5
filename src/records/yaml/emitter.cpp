/*
 * Turns each call into a libyaml event and collects the emitter's output in a string. The
 * constructor opens the stream and the document, the calls in between must form one properly
 * nested node, and finish closes both and hands the text over. The state holds the libyaml
 * emitter, the output and a flag that stops further events after a failed one.
 */
#include "records/yaml/emitter.h"

#include <yaml.h>

#include "records/yaml/scalar.h"
#include "text/utf8.h"

namespace app::records::yaml {
namespace {

// libyaml's write callback; returning 1 reports success. `data` is State::out, whose address stays
// fixed because the state lives on the heap.
int append(void* data, unsigned char* buffer, std::size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

}  // namespace

struct Emitter::State {
  yaml_emitter_t emitter{};
  std::string out;
  bool ok = true;

  void emit(yaml_event_t& event) {
    if (ok && !yaml_emitter_emit(&emitter, &event)) ok = false;
  }
  // A text may be quoted by the emitter where plain is not allowed, and needs
  // no tag in any style; a word is written plain only.
  void scalar(std::string_view value, yaml_scalar_style_t style, bool is_text) {
    // The emitter takes UTF-8 only; broken sequences become U+FFFD.
    const std::string checked = app::text::utf8::repaired(value);
    yaml_event_t event;
    // libyaml copies the value into the event, so `checked` may end with this call. The two flags
    // let the tag be left out for the plain and for the quoted styles.
    yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                 reinterpret_cast<yaml_char_t*>(const_cast<char*>(checked.data())),
                                 static_cast<int>(checked.size()), 1, is_text ? 1 : 0, style);
    emit(event);
  }
};

Emitter::Emitter() : state_(std::make_unique<State>()) {
  auto& e = state_->emitter;
  yaml_emitter_initialize(&e);
  yaml_emitter_set_output(&e, append, &state_->out);
  yaml_emitter_set_unicode(&e, 1);
  // A negative width means no limit, so long texts are not folded over several lines.
  yaml_emitter_set_width(&e, -1);
  yaml_emitter_set_indent(&e, 2);
  yaml_event_t event;
  yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
  state_->emit(event);
  // The last argument makes the document start implicit, which leaves out the `---` line.
  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
  state_->emit(event);
}

// Defined here because State is complete only in this file; the emitter is freed before the state
// that holds it.
Emitter::~Emitter() { yaml_emitter_delete(&state_->emitter); }

// libyaml holds a start event back until it sees what follows, so a mapping ended at once comes
// out as `{}` despite the block style.
void Emitter::begin_mapping() {
  yaml_event_t event;
  yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
  state_->emit(event);
}

void Emitter::end_mapping() {
  yaml_event_t event;
  yaml_mapping_end_event_initialize(&event);
  state_->emit(event);
}

void Emitter::begin_sequence() {
  yaml_event_t event;
  yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
  state_->emit(event);
}

void Emitter::end_sequence() {
  yaml_event_t event;
  yaml_sequence_end_event_initialize(&event);
  state_->emit(event);
}

void Emitter::text(std::string_view value) {
  switch (style_for(value)) {
    case Style::plain: state_->scalar(value, YAML_PLAIN_SCALAR_STYLE, true); return;
    case Style::double_quoted: state_->scalar(value, YAML_DOUBLE_QUOTED_SCALAR_STYLE, true); return;
    case Style::literal: state_->scalar(value, YAML_LITERAL_SCALAR_STYLE, true); return;
  }
}

void Emitter::word(std::string_view value) { state_->scalar(value, YAML_PLAIN_SCALAR_STYLE, false); }

std::string Emitter::finish() {
  yaml_event_t event;
  yaml_document_end_event_initialize(&event, 1);
  state_->emit(event);
  yaml_stream_end_event_initialize(&event);
  state_->emit(event);
  // The emitter buffers its output, so `out` must not be taken before the closing events and the
  // flush.
  yaml_emitter_flush(&state_->emitter);
  return std::move(state_->out);
}

}  // namespace app::records::yaml
