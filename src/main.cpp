// Process start-up: the allocator's settings, the locale, the port set, one instance per machine, then the client.
#include <cstdio>
#include <optional>

#include "enhance/port.h"
#include "platform/allocator.h"
#include "platform/environment.h"
#include "runtime/thread_name.h"
#include "shell/common/singleton.h"
#include "shell/qt/startup.h"
#include "utils/locale.h"
#ifdef MORVANE_TEST_HOOKS
#include "core/test_hooks/answer_later.h"
#include "core/test_hooks/block_main_thread.h"
#include "core/test_hooks/slow_setup.h"
#endif

namespace {

// The test build's client carries fault triggers for whole-app tests; the installed client none.
app::shell::StartupExtras startup_extras() {
  app::shell::StartupExtras extras;
#ifdef MORVANE_TEST_HOOKS
  extras.when_shell_ready = [] {
    app::core::test_hooks::install_block_main_thread_trigger();
    app::core::test_hooks::register_answer_later_method();
  };
  extras.before_core_setup = [] { app::core::test_hooks::delay_setup_if_asked(); };
#endif
  return extras;
}

}  // namespace

// GnuTLS comes into the process only as a dependency of libcurl's LDAP and RTMP support, which
// the client never uses (its TLS is OpenSSL's). Its library constructor would still set itself
// up before main (trust modules, ASN.1 tables): about 1 MB and a share of the start. GnuTLS asks
// the program for this symbol to skip that; a caller that does use it still initialises it
// explicitly. The symbol is the one the client exports (morvane_client).
extern "C" int _gnutls_global_init_skip() { return 1; }

int main(int argc, char** argv) {
  // Before the client or the web engine set anything: the programs the client starts get this.
  app::platform::environment::keep_user_environment();
  app::runtime::set_thread_name("main");
  // Before any other thread starts; a refused setting leaves the library's own.
  (void)app::platform::allocator::apply_client_settings();
  namespace singleton = app::shell::singleton;

  app::utils::locale::apply_system_locale();
  // Created empty: each port is chosen on its first request.
  (void)app::enhance::port::PortSet::global();

  // Binding first makes two quick starts safe: only one of them can hold the port.
  std::optional<app::runtime::asio::ip::tcp::acceptor> acceptor;
  if (auto bound = singleton::bind_port(singleton::singleton_port)) {
    acceptor.emplace(std::move(*bound));
  } else if (!singleton::check_singleton(singleton::singleton_port)) {
    std::fputs("app exists\n", stdout);
    std::fflush(stdout);
    return 0;
  }
  app::shell::run_client(argc, argv, std::move(acceptor), startup_extras());
}
