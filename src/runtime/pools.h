#pragma once
// The two pools every subsystem runs its work on: the worker pool (one
// io_context shared by several threads: tasks, timers, sockets, pipes) and the
// blocking pool (file, process and curl work that may block a thread).
#include <functional>
#include <future>
#include <type_traits>

#include "runtime/asio.h"
#include "runtime/task_guard.h"

namespace app::runtime {

// The worker pool's context; created with its threads on first use.
asio::io_context& io();
asio::any_io_executor worker_executor();
asio::any_io_executor blocking_executor();

// Runs body on the worker pool. Anything it throws is reported, never propagated.
void spawn(std::function<void()> body);

// Runs a coroutine on the worker pool, reporting anything it throws.
void spawn(Task<void> task);

// Runs a coroutine on executor, a strand of the worker pool, reporting anything it throws. A
// coroutine whose objects also run handlers of their own (a stream's time limit) needs its own
// strand: on the pool's bare executor the two would run on two threads at once.
void spawn(asio::any_io_executor executor, Task<void> task);

// Runs body on the blocking pool. Anything it throws is reported, never propagated.
void spawn_blocking(std::function<void()> body);

namespace detail {
template <class F>
Task<std::invoke_result_t<F&>> call(F f) {
  co_return f();
}
}  // namespace detail

// From inside a task: runs f on the blocking pool and resumes with its result
// (or its exception) on the caller's executor. Pass a named function object
// (see "Coroutines under GCC 12" in src/README.md).
template <class F>
auto run_blocking(F&& f) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
  return asio::co_spawn(blocking_executor(), detail::call(std::decay_t<F>(std::forward<F>(f))), asio::use_awaitable);
}

// From plain code: runs f on the blocking pool; the future carries its result or exception.
template <class F>
auto blocking_future(F f) -> std::future<std::invoke_result_t<F&>> {
  using Result = std::invoke_result_t<F&>;
  auto job = std::make_shared<std::packaged_task<Result()>>(std::move(f));
  auto future = job->get_future();
  asio::post(blocking_executor(), [job] { (*job)(); });
  return future;
}

}  // namespace app::runtime
