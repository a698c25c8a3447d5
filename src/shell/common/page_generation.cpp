/*
 * Counts the window's pages and tells the listeners about each change.
 */
#include "shell/common/page_generation.h"

#include "runtime/logger.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::page_generation">(); }

std::string_view how_text(PageEnd how) {
  return how == PageEnd::renderer_ended ? "its renderer ended" : "a new load replaced it";
}

}  // namespace

PageGeneration::Number PageGeneration::advance(PageEnd how) {
  // fetch_add returns the old number, so one is added: the first advance turns 0 into 1 and
  // returns 1.
  const Number page = current_.fetch_add(1) + 1;
  log().info("page {} is in the window: the page before {}", page, how_text(how));
  // A failed notification is only logged; the new number stands.
  if (auto told = listeners_.notify(page, how); !told) log().error("{}", told.error());
  return page;
}

std::expected<void, std::string> PageGeneration::on_advance(Listener listener) {
  return listeners_.add(std::move(listener));
}

}  // namespace app::shell
