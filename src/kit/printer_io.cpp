#include "kit/printer_io.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace stockhand {
namespace {

// Holds SIGPIPE back while alive; a SIGPIPE raised meanwhile by a write to a closed pipe is
// taken and dropped (the write itself reports EPIPE), so the program never ends on it.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigprocmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHold() {
    if (!was_pending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits a little for room in `fd`. A device whose driver cannot be polled answers at once, so
// the wait then sleeps instead of spinning.
void WaitForRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 20) != 0) {
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

int WriteAllWithin(int fd, std::string_view bytes, int stall_ms) {
  SigpipeHold hold;
  size_t done = 0;
  int64_t progress_at = NowMs();
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      progress_at = NowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (stall_ms >= 0 && NowMs() - progress_at >= stall_ms) return ETIMEDOUT;
    WaitForRoom(fd);
  }
  return 0;
}

}  // namespace stockhand
