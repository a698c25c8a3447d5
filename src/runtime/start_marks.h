#pragma once
// Marks of the client's start on the monotonic clock (the clock a bench that
// spawned the client reads too), written to the log at debug level as
// "start mark <stage> at <milliseconds> ms". The log opens part-way through
// the start: marks taken before it are held and written when it opens.
#include <string_view>

namespace app::runtime {

// Records that the start reached a stage now. A stage named in two parts
// (a kind of event and what it concerns) is joined only when it is written.
void mark_start(std::string_view stage, std::string_view detail = {});

// The log is open: the held marks are written, and later ones at once.
void write_held_start_marks();

}  // namespace app::runtime
