#pragma once
// The bridge's handler types, as every native method of this folder uses them.
#include "core/hybrid/registry.h"

namespace app::hybrid {

using core::hybrid::HandlerReply;
using core::hybrid::HandlerResult;
using core::hybrid::HybridValue;
using core::hybrid::NativeOutcome;
using core::hybrid::NativeTask;
using core::hybrid::NativeValue;
using core::hybrid::ProgressCallback;

}  // namespace app::hybrid
