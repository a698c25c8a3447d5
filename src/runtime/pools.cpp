#include "runtime/pools.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "runtime/thread_name.h"

namespace app::runtime {
namespace {

// An io_context kept alive by a work guard and run by a fixed set of named threads.
class Pool {
 public:
  Pool(std::string name, unsigned threads) : guard_(asio::make_work_guard(context_)) {
    for (unsigned i = 0; i < threads; ++i) {
      threads_.emplace_back([this, thread = name + "-" + std::to_string(i)] {
        set_thread_name(thread);
        // A handler that throws (one not wrapped by spawn) must not end the pool's thread.
        for (;;) {
          try {
            context_.run();
            return;
          } catch (...) {
            report_task_failure();
          }
        }
      });
    }
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    stop();
    join();
  }

  // After this, what is posted is kept, not run; the context stays until the pool goes.
  void stop() {
    guard_.reset();
    context_.stop();
  }
  void join() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  asio::io_context& context() { return context_; }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

unsigned worker_threads() { return std::clamp(std::thread::hardware_concurrency(), 2U, 8U); }

// The two pools post into each other, so at a normal exit both stop and every thread of both has
// ended before either context goes: a pool gone first would take the posts of the other's
// threads into freed memory.
class Pools {
 public:
  // Blocking work waits on processes and the network: more threads than cores.
  Pools() : worker_("worker", worker_threads()), blocking_("blocking", 16) {}
  Pools(const Pools&) = delete;
  Pools& operator=(const Pools&) = delete;
  ~Pools() {
    worker_.stop();
    blocking_.stop();
    worker_.join();
    blocking_.join();
  }

  Pool& worker() { return worker_; }
  Pool& blocking() { return blocking_; }

 private:
  Pool worker_;
  Pool blocking_;
};

Pools& pools() {
  static Pools instance;
  return instance;
}

Pool& worker_pool() { return pools().worker(); }
Pool& blocking_pool() { return pools().blocking(); }

}  // namespace

asio::io_context& io() { return worker_pool().context(); }
asio::any_io_executor worker_executor() { return worker_pool().context().get_executor(); }
asio::any_io_executor blocking_executor() { return blocking_pool().context().get_executor(); }

void spawn(std::function<void()> body) {
  asio::post(worker_executor(), [body = std::move(body)] { run_guarded(body); });
}

void spawn(Task<void> task) { spawn(worker_executor(), std::move(task)); }

void spawn(asio::any_io_executor executor, Task<void> task) {
  asio::co_spawn(std::move(executor), std::move(task), [](const std::exception_ptr& failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      report_task_failure();
    }
  });
}

void spawn_blocking(std::function<void()> body) {
  asio::post(blocking_executor(), [body = std::move(body)] { run_guarded(body); });
}

}  // namespace app::runtime
