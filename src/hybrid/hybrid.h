#pragma once
// The native method table: every method the page may call, registered in
// its fixed order, and the bridge's core-state listener that tells the page
// when the main core has started.
#include <memory>
#include <string_view>
#include <vector>

#include "core/hybrid/event_listeners.h"
#include "hybrid/handler.h"
#include "hybrid/event_methods.h"
#include "hybrid/page_paths.h"
#include "hybrid/shell_control.h"
#include "platform/capability_grant.h"

namespace app::hybrid {

using core::hybrid::NativeHandler;
using core::hybrid::NativeMethodRegistry;

// What the handlers reach beyond the services below them.
struct NativeMethodServices {
  std::shared_ptr<ShellControl> shell;
  std::shared_ptr<platform::CapabilityGrant> capability_grant;
  // Where the files the page names may be; none: no such file is read or written.
  std::shared_ptr<const PagePaths> page_paths;
  // Run by native::event::app::created; none: the report only answers.
  TrayInit init_tray_state;
  HybridEventListeners* listeners = &HybridEventListeners::global();
};

struct NativeMethod {
  std::string_view name;
  NativeHandler handler;
  // Called once per node (or the page's own log line, which its call only repeats): the bridge
  // counts its calls in the log rather than writing each one (core/hybrid/call_tally.h).
  bool tallied = false;
};

// The page's 30 methods in registration order, then the TUN permission grant
// that the page asks for on systems where a TUN device needs it, the main
// core's state for a page that loads again and the cancel of a download.
std::vector<NativeMethod> native_method_table(const NativeMethodServices& services);

// Registers every method and adds the bridge's core-state listener to the main
// core manager, which must exist (the setup step creates it before). Failures
// (a registry lock not obtained) are logged; the remaining methods still register.
void register_native_methods(NativeMethodServices services,
                             NativeMethodRegistry& registry = NativeMethodRegistry::global());

}  // namespace app::hybrid
