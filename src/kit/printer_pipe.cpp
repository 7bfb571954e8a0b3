// The spooler pipe: a command started once that reads what the program prints.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "kit/printer.h"
#include "kit/printer_io.h"

namespace stockhand {
namespace {

constexpr int kExitWaitMs = 2000;  // how long the end of the program waits for the command

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunCommand(int read_end, const char* command) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  // A session of its own: the terminal going away does not take the print job with it.
  setsid();
  int null = ::open("/dev/null", O_RDWR);
  if (dup2(read_end, 0) < 0 || null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
  // No descriptor of the program (keyed files and their locks above all) stays open in the
  // command.
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (long fd = sysconf(_SC_OPEN_MAX) - 1; fd >= 3; --fd) ::close(static_cast<int>(fd));
  }
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

class PipePrinter : public PrinterTarget {
 public:
  PipePrinter(std::string command, int stall_ms) : command_(std::move(command)), stall_ms_(stall_ms) {}

  ~PipePrinter() override {
    // End of input: the spooler takes what it was given. It gets a little time to finish; one
    // that takes longer goes on by itself in its own session.
    Stop();
    const timespec step{0, 10 * 1000 * 1000};
    for (int waited = 0; !ReapEnded() && waited < kExitWaitMs; waited += 10)
      nanosleep(&step, nullptr);
  }

  // A command that ended since the last use (whatever it had not read yet is lost) fails this
  // use once; the next use starts it again.
  int Write(std::string_view bytes) override {
    if (Ended()) return EPIPE;
    if (!fd_.open() && !Start()) return errno;
    int error = WriteAllWithin(fd_.get(), bytes, stall_ms_);
    if (error != 0) Stop();
    return error;
  }

  uint8_t Status() override {
    if (Ended()) return kPrinterUnreachable;
    return fd_.open() || Start() ? kPrinterReady : kPrinterUnreachable;
  }

  std::string Describe() const override { return "pipe " + command_; }

 private:
  // True when the command we write to has ended; our end is then closed.
  bool Ended() {
    ReapEnded();
    if (!fd_.open() || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return false;
    pid_ = -1;  // reaped just now
    Stop();
    return true;
  }

  bool Start() {
    if (command_.empty()) {
      errno = EINVAL;
      return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) RunCommand(ends[0], command_.c_str());
    int saved = errno;
    ::close(ends[0]);
    if (pid < 0) {
      ::close(ends[1]);
      errno = saved;
      return false;
    }
    pid_ = pid;
    fd_.Reset(ends[1]);
    fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Closes our end; a command still running is reaped later.
  void Stop() {
    fd_.Close();
    if (pid_ > 0) ended_.push_back(pid_);
    pid_ = -1;
  }

  // Reaps the commands stopped before that have ended; true when none is left.
  bool ReapEnded() {
    std::erase_if(ended_, [](pid_t pid) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      return r == pid || (r < 0 && errno == ECHILD);
    });
    return ended_.empty();
  }

  std::string command_;
  int stall_ms_;
  Descriptor fd_;
  pid_t pid_ = -1;
  std::vector<pid_t> ended_;
};

}  // namespace

std::unique_ptr<PrinterTarget> MakePipePrinter(std::string command, int stall_ms) {
  return std::make_unique<PipePrinter>(std::move(command), stall_ms);
}

}  // namespace stockhand
