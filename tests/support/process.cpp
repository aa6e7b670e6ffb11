/*
 * Runs programs for tests in two ways: a shell command read to its end, and a ChildProcess with
 * pipes on its standard streams. A ChildProcess gathers output only in pump(), which the waiting
 * methods call in slices of 20 ms, so a child that prints a lot does not stay blocked on a full
 * pipe. running() reaps the child and stores its exit code, so the other methods ask it before
 * they send a signal.
 */
#include "tests/support/process.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* p = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
  int st = ::pclose(p);
  // A shell ended by a signal gives -1, the same as a failed popen.
  r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps the parent's ends out of the child; the copies dup2 makes on 0, 1 and 2 lose
  // the flag and survive the exec. If the child held the write end of its own input, it would
  // never see end of file.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 2);
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // Drops inherited variables that `env` sets again, so the new value is the only one passed.
    if (eq != std::string::npos && env.count(kv.substr(0, eq))) continue;
    envs.push_back(kv);
  }
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path to the executable.
  if (::posix_spawn(&pid_, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
  if (in_fd_ >= 0) ::close(in_fd_);
  if (out_fd_ >= 0) ::close(out_fd_);
}

bool ChildProcess::running() {
  if (pid_ <= 0 || exited_) return false;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    // Once reaped, the pid may be given to another process; this flag stops later waits and
    // signals.
    exited_ = true;
    // Death by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

void ChildProcess::write(const std::string& text) {
  if (in_fd_ < 0) return;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // A pipe may take only part of the text, so the loop goes on from there.
    ssize_t n = ::write(in_fd_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void ChildProcess::close_stdin() {
  if (in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = -1;
}

void ChildProcess::pump(int timeout_ms) {
  if (out_fd_ < 0) return;
  pollfd pfd{out_fd_, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) <= 0) return;
  std::array<char, 8192> buf{};
  ssize_t n = ::read(out_fd_, buf.data(), buf.size());
  if (n > 0) buffer_.append(buf.data(), static_cast<std::size_t>(n));
  else if (n == 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

bool ChildProcess::wait_for_output(const std::string& needle, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (buffer_.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= until) return false;
    if (out_fd_ < 0) return buffer_.find(needle) != std::string::npos;
    pump(20);
  }
  return true;
}

std::string ChildProcess::output() {
  // Takes one read of at most 8192 bytes without waiting.
  pump(0);
  return buffer_;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
      exited_ = true;
      exit_code_ = -1;
      return -1;
    }
    pump(20);
  }
  while (out_fd_ >= 0) pump(20);
  return exit_code_;
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0 && running()) ::kill(pid_, sig);
}

}  // namespace testing_support
