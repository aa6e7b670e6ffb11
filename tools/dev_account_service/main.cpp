// A development account service on this machine: in-memory pilots (register,
// login, refresh, logout, me), the game servers of this machine (the hub on
// 7777 and the practice zone on 7778, online while registered), quick play
// and galaxies. Enough for a developer build to go from the login screen into
// a match. Everything is forgotten when it stops.
//
//   virivezir-dev-accounts [--port=7600]
//
// The dedicated servers' own calls ("/auth/validate", "/servers/register",
// ...) need their key, taken from VIRIVEZIR_API_KEY; without one they are
// refused.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/dev_account_service/dev_accounts.h"

namespace {

httplib::Server* g_server = nullptr;

bool int_option(const std::string& arg, const std::string& name, int& out) {
  std::string prefix = "--" + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  std::string v = arg.substr(prefix.size());
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 65535) {
    std::fprintf(stderr, "Invalid value for --%s: '%s'\n", name.c_str(), v.c_str());
    std::exit(2);
  }
  out = std::stoi(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 7600;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (int_option(a, "port", port)) continue;
    std::fprintf(stderr, "usage: virivezir-dev-accounts [--port=7600]\n");
    return 2;
  }
  dev_accounts::Options options;
  if (const char* key = std::getenv("VIRIVEZIR_API_KEY")) options.server_key = key;
  dev_accounts::Service service(options);

  httplib::Server server;
  g_server = &server;
  service.install(server);
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "dev-accounts: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGINT, [](int) { g_server->stop(); });
  std::signal(SIGTERM, [](int) { g_server->stop(); });
  std::printf("dev-accounts: listening on http://127.0.0.1:%d/api\n", bound);
  if (options.server_key.empty())
    std::printf("dev-accounts: no VIRIVEZIR_API_KEY set; the dedicated servers' calls are refused\n");
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
