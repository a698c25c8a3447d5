#pragma once
// The progress report of long transfers (log upload, download), handed to the
// caller's progress callback as text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/hybrid/registry.h"

namespace app::core::log {

// Receives each progress report; an empty callable means nobody listens.
using ProgressSink = std::function<void(const std::string& report)>;

// Hands each report to the bridge call's progress callback as a String value.
ProgressSink to_bridge(hybrid::ProgressCallback callback);

// {"loaded":<done>,"total":<total or null>}, compact, keys in that order.
std::string progress_json(std::uint64_t loaded, std::optional<std::uint64_t> total);

}  // namespace app::core::log
