/*
 * Starts the dedicated server in a temporary folder and learns its port from what it prints. The
 * config file is written before the process starts, so the server finds it in its working
 * directory.
 */
#include "tests/support/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The zeroed struct leaves the port at 0, so bind picks a free one and getsockname reads it
  // back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

Server::Server(std::vector<std::string> args, const std::string& config_json, std::map<std::string, std::string> env) {
  if (!config_json.empty()) std::ofstream(dir.path() + "/server.cfg") << config_json;
  // The folder arrives as $0 and the command as "$@", so paths need no quoting; exec replaces the
  // shell, so signals reach the server itself.
  std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path(), VIRIVEZIR_SERVER_EXE,
                                "--port=0"};
  for (auto& a : args) argv.push_back(a);
  env["VIRIVEZIR_USER_DIR"] = dir.path();
  // emplace keeps a caller's own ASAN_OPTIONS, whereas the folder above replaces any given value.
  env.emplace("ASAN_OPTIONS", "detect_leaks=0");
  process = std::make_unique<testing_support::ChildProcess>(argv, env);
}

int Server::wait_started(std::chrono::milliseconds timeout) {
  const std::string marker = "Server started successfully on port ";
  if (!process->wait_for_output(marker, timeout)) return 0;
  // The number may arrive a moment after the words.
  process->wait_for_output("Loading game:", std::chrono::seconds(5));
  std::string out = process->output();
  auto at = out.find(marker);
  return std::atoi(out.c_str() + at + marker.size());
}

std::string Server::log_file() const {
  std::ifstream in(dir.path() + "/server.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testing_support
