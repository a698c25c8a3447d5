#pragma once
// The bridge between the page and the native side, in one include: the
// dispatcher and native-call table, the event-sink port the shell implements,
// the page-state listener lists, the page methods the native side calls and
// the kind check of their answers.
#include "core/hybrid/answer.h"
#include "core/hybrid/event_listeners.h"
#include "core/hybrid/event_sink.h"
#include "core/hybrid/registry.h"
#include "core/hybrid/ui_calls.h"
#include "core/hybrid/value.h"
