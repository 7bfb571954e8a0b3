/*
 * Runs each way out in a forked child, since it ends the process, and judges it by the letters its
 * hooks wrote to a pipe and by its exit status.
 */
#include "base/exit_hooks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace stockhand {
namespace {

int g_pipe = -1;
void WriteA() { (void)!write(g_pipe, "A", 1); }
void WriteB() { (void)!write(g_pipe, "B", 1); }

// Runs `body` in a child whose hooks write to a pipe; returns what they wrote and the status.
template <typename Body>
std::string RunChild(Body body, int* status) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_pipe = fds[1];
    // The child inherits the parent's hook table and ran-once flag, so it starts by clearing them.
    ResetExitHooksForTest();
    InstallExitHandling();
    AddExitHook(WriteA);
    AddExitHook(WriteB);
    AddExitHook(WriteB);  // once only
    body();
    // Reached only if the body returns; no case expects 99.
    _exit(99);
  }
  // The parent must close its own write end, or the read loop would never see the end of the pipe.
  close(fds[1]);
  std::string out;
  char c;
  while (read(fds[0], &c, 1) == 1) out += c;
  close(fds[0]);
  waitpid(pid, status, 0);
  return out;
}

TEST(ExitHooks, RunOnceNewestFirstOnEveryWayOut) {
  struct Case {
    const char* name;
    void (*body)();
    int exit_code;
  };
  const Case cases[] = {
      {"std::exit", [] { std::exit(0); }, 0},
      {"fatal", [] { ExitWithMessage(200, "stop"); }, 200},
      {"SIGHUP", [] { raise(SIGHUP); }, 128 + SIGHUP},
      {"SIGTERM", [] { raise(SIGTERM); }, 128 + SIGTERM},
      {"SIGINT", [] { raise(SIGINT); }, 128 + SIGINT},
      {"twice", [] { RunExitHooks(); std::exit(3); }, 3},
  };
  for (const Case& c : cases) {
    int status = 0;
    // B was added last and so runs first; its second registration adds no second B.
    EXPECT_EQ(RunChild(c.body, &status), "BA") << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.name;
  }
}

TEST(ExitHooks, SignalInsideGuardWaitsForTheGuardToEnd) {
  int status = 0;
  std::string out = RunChild(
      [] {
        {
          TerminationGuard guard;
          raise(SIGHUP);
          (void)!write(g_pipe, "g", 1);  // still running inside the guard
        }
        (void)!write(g_pipe, "x", 1);  // never reached: the held signal ends the process
      },
      &status);
  // The "g" shows the body went on after the signal, and the lack of an "x" that the guard's end
  // did not return.
  EXPECT_EQ(out, "gBA");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

TEST(ExitHooks, RemovedHookDoesNotRun) {
  int status = 0;
  std::string out = RunChild([] { RemoveExitHook(WriteA); std::exit(0); }, &status);
  EXPECT_EQ(out, "B");
}

}  // namespace
}  // namespace stockhand
