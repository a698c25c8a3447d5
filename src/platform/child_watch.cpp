// The reading side of a child: its two pipes and its pidfd, served on one
// strand of the worker pool so that events reach the handler one at a time.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/child_registry.h"
#include "platform/line_splitter.h"
#include "platform/process.h"
#include "runtime/pools.h"
#include "text/utf8.h"

namespace app::platform {
namespace {

namespace asio = runtime::asio;
using Kind = ProcessEvent::Kind;

ExitStatus decode_wait_status(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

class Watch : public std::enable_shared_from_this<Watch> {
 public:
  Watch(std::shared_ptr<Child> child, int out_fd, int err_fd, int pidfd, ProcessEventHandler handler)
      : child_(std::move(child)),
        strand_(asio::make_strand(runtime::worker_executor())),
        out_(strand_, out_fd, Kind::Stdout, "standard output"),
        err_(strand_, err_fd, Kind::Stderr, "standard error"),
        pidfd_(strand_, pidfd),
        drain_timer_(strand_),
        handler_(std::move(handler)) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    if (pidfd_.is_open()) pidfd_.release();
  }

  void start() {
    asio::dispatch(strand_, [self = shared_from_this()] {
      self->read(self->out_);
      self->read(self->err_);
      self->wait_for_exit();
    });
  }

 private:
  struct Stream {
    Stream(asio::strand<asio::any_io_executor>& strand, int fd, Kind stream_kind, const char* stream_name)
        : descriptor(strand, fd), kind(stream_kind), name(stream_name) {}
    asio::posix::stream_descriptor descriptor;
    Kind kind;
    const char* name;
    LineSplitter lines;
    std::array<char, 64 * 1024> buffer{};
    bool open = true;
  };

  void deliver(ProcessEvent event) {
    runtime::run_guarded([&] { handler_(event); });
  }

  void deliver_line(Stream& stream, std::string line) {
    if (text::utf8::is_valid(line)) {
      deliver({stream.kind, std::move(line), {}});
    } else {
      deliver({Kind::Error, std::string("a line of ") + stream.name + " is not valid UTF-8", {}});
    }
  }

  void read(Stream& stream) {
    stream.descriptor.async_read_some(
        asio::buffer(stream.buffer), [self = shared_from_this(), &stream](boost::system::error_code error, std::size_t size) {
          // Closed by the drain limit: whatever was still in flight comes too late.
          if (!stream.open) return;
          if (size > 0) {
            stream.lines.feed({stream.buffer.data(), size},
                              [&](std::string line) { self->deliver_line(stream, std::move(line)); });
          }
          if (!error) {
            self->read(stream);
            return;
          }
          if (error != asio::error::eof) {
            self->deliver({Kind::Error, std::string("failed to read ") + stream.name + ": " + error.message(), {}});
          }
          self->close(stream);
          self->finish_if_done();
        });
  }

  void close(Stream& stream) {
    if (!stream.open) return;
    stream.lines.finish([&](std::string line) { deliver_line(stream, std::move(line)); });
    stream.open = false;
    boost::system::error_code ignored;
    stream.descriptor.close(ignored);
  }

  void wait_for_exit() {
    pidfd_.async_wait(asio::posix::descriptor_base::wait_read, [self = shared_from_this()](boost::system::error_code error) {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        // The wait itself broke (not seen in practice): reap blocking rather
        // than lose the end of the child.
        self->reap(0);
        return;
      }
      self->reap(WNOHANG);
    });
  }

  void reap(int flags) {
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = ::waitpid(static_cast<pid_t>(child_->pid()), &status, flags);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) {
      wait_for_exit();
      return;
    }
    // Someone else reaped it (reaped < 0): it has ended, its status is unknown.
    exit_ = reaped > 0 ? decode_wait_status(status) : ExitStatus{};
    child_registry::remove(child_.get());
    if (out_.open || err_.open) {
      drain_timer_.expires_after(pipe_drain_limit);
      drain_timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (error) return;
        self->close(self->out_);
        self->close(self->err_);
        self->finish_if_done();
      });
    }
    finish_if_done();
  }

  void finish_if_done() {
    if (finished_ || !exit_ || out_.open || err_.open) return;
    finished_ = true;
    drain_timer_.cancel();
    pidfd_.release();
    deliver({Kind::Terminated, {}, *exit_});
    handler_ = nullptr;
    child_.reset();
  }

  std::shared_ptr<Child> child_;
  asio::strand<asio::any_io_executor> strand_;
  Stream out_;
  Stream err_;
  asio::posix::stream_descriptor pidfd_;
  asio::steady_timer drain_timer_;
  std::optional<ExitStatus> exit_;
  bool finished_ = false;
  ProcessEventHandler handler_;
};

}  // namespace

void Child::watch(ProcessEventHandler handler) {
  int out_fd = -1;
  int err_fd = -1;
  {
    const std::lock_guard lock(mutex_);
    if (watched_) return;
    watched_ = true;
    out_fd = out_.release();
    err_fd = err_.release();
  }
  // The watch borrows the pidfd: the child keeps it for kill() and closes it
  // last, and the watch keeps the child alive until it has finished.
  auto watch = std::make_shared<Watch>(shared_from_this(), out_fd, err_fd, pidfd_.get(), std::move(handler));
  watch->start();
}

}  // namespace app::platform
