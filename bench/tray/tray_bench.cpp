// The tray's server menu with many nodes, on Qt's offscreen platform: the
// menu built and its server list opened, then every node's item re-titled
// while it is open, as the delay answers arrive after a build. Compared in one
// run: the list in one menu (the shape before pages, where each change lays
// out the whole open menu again) and the list cut into pages of the rows a
// screen holds. Goal: at 5,000 nodes in pages, the whole pass within a second
// (one menu took minutes: the client froze).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "common/bench_report.h"
#include "core/tray/layout.h"
#include "core/tray/titles.h"
#include "runtime/main_thread.h"
#include "shell/qt/qt_main_thread.h"
#include "shell/qt/tray_icon.h"

namespace {

using namespace app;

constexpr std::size_t screen_rows = 40;

core::tray::LabelMenu label_of(int nodes) {
  core::tray::LabelMenu label{"All", "ALL", {}};
  for (int i = 0; i < nodes; ++i) {
    const std::string n = std::to_string(i);
    label.nodes.push_back({{std::nullopt, "Node " + n, "n" + n, records::NodeStatus::available, std::nullopt},
                           core::tray::delay_none, false});
  }
  return label;
}

// The first menu of the server list that holds items, opened with every menu above it.
QMenu* open_first_items(QMenu* menu) {
  menu->popup({0, 0});
  for (QAction* action : menu->actions()) {
    if (action->menu()) return open_first_items(action->menu());
    if (!action->isSeparator()) return menu;
  }
  return menu;
}

// rows 0: all nodes in one menu.
void OpenAndRetitle(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const auto rows = state.range(1) == 0 ? static_cast<std::size_t>(nodes) : static_cast<std::size_t>(state.range(1));
  auto label = label_of(nodes);
  for (auto _ : state) {
    shell::TrayIcon icon([](const core::tray::TrayEvent&) {}, QIcon(), nullptr);
    icon.set_menu(core::tray::server_menu_item(label, rows));
    QMenu* open = open_first_items(icon.menu());
    QCoreApplication::processEvents();
    for (auto& node : label.nodes) {
      node.shown_delay = 88;
      icon.set_item_title(core::tray::proxy_menu_id(label.code, node.node.name), core::tray::server_item_title(node));
      QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(open);
    icon.menu()->hide();
  }
}
BENCHMARK(OpenAndRetitle)
    ->Args({500, 0})
    ->Args({500, screen_rows})
    ->Args({5000, screen_rows})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "bench_tray";
  char* qt_argv[] = {name, nullptr};
  QApplication application(qt_argc, qt_argv);
  runtime::install_main_thread(std::make_shared<shell::QtMainThread>());

  bench::KeepingReporter runs;
  const double load_at_start = bench::load_average();
  const std::string load_before = bench::run_all(argc, argv, runs);
  const auto ms = [&](const std::string& run) {
    const auto* figures = runs.find(run);
    return figures ? figures->real_seconds * 1e3 : 0.0;
  };
  const double flat = ms("OpenAndRetitle/500/0/iterations:1/real_time");
  const double paged = ms("OpenAndRetitle/500/40/iterations:1/real_time");
  const double big = ms("OpenAndRetitle/5000/40/iterations:1/real_time");
  std::printf("\nmachine: %s before, %s after\n", load_before.c_str(), bench::machine_load().c_str());
  std::printf("open and re-title every node    one menu ms   pages of %zu ms   one menu / pages\n", screen_rows);
  std::printf("  500 nodes                     %11.1f   %13.1f   %.1f\n", flat, paged, paged > 0 ? flat / paged : 0.0);
  std::printf("  5,000 nodes in pages: %.1f ms (goal < 1000)%s\n", big,
              bench::busy_note(load_at_start, bench::load_average()).c_str());
  return 0;
}
