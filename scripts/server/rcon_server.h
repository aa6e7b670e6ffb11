#pragma once
// The remote console: line-based text over TCP on 127.0.0.1, password first,
// every other line a command for the sibling "Console". Replies go out as a
// 32-bit little-endian byte count and the UTF-8 text with a closing line
// feed. Five wrong passwords lock an address out for LOCKOUT_TIME. Sockets
// are non-blocking and polled from the main thread each frame.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace game {

class ServerConsole;

class RconServer : public vz::Node {
 public:
  static constexpr int MAX_FAILED_ATTEMPTS = 5;
  static constexpr double LOCKOUT_TIME = 300.0;
  // Wrong passwords from all addresses together that lock every address.
  static constexpr int MAX_TOTAL_FAILED_ATTEMPTS = 20;
  static constexpr std::size_t MAX_LINE_LENGTH = 4096;
  // A client that has not logged in by then is closed; a logged-in one
  // after this long without a line.
  static constexpr double LOGIN_TIMEOUT = 30.0;
  static constexpr double IDLE_TIMEOUT = 600.0;
  // A client's further lines wait while this much of its output is unsent,
  // so one that sends without reading cannot grow our buffers.
  static constexpr std::size_t OUTPUT_HIGH_WATER = 64 * 1024;
  // How long a closed connection may take to collect its last reply.
  static constexpr double CLOSE_GRACE = 2.0;

  enum Error { OK = 0, ERR_INVALID_PARAMETER = 1, ERR_CANT_CREATE = 2 };

  RconServer();
  ~RconServer() override;

  bool enabled = false;
  // The listening port; after start, the port actually bound.
  int port = 7780;
  std::string password;
  int max_connections = 5;
  // Send buffer of each accepted connection; 0 leaves the system's choice
  // (tests shrink it to make writes partial).
  int send_buffer_size = 0;

  // Where the "[RCON] ..." lines go; stdout without (the server sends them
  // to its log).
  std::function<void(const std::string& line)> output;

  // Monotonic seconds; tests replace it to pass the lockout time.
  std::function<double()> clock;

  vz::Signal<std::string> client_connected;
  vz::Signal<std::string> client_disconnected;
  // (connection id, command line)
  vz::Signal<int, std::string> command_received;

  // Listens on 127.0.0.1:rcon_port. An empty password refuses to start.
  int start(int rcon_port = 7780, const std::string& rcon_password = "");
  void stop();
  void broadcast(const std::string& message);

  std::size_t client_count() const { return clients_.size(); }
  bool is_locked_out(const std::string& address);
  // Whose failures an address counts towards: every loopback address
  // (127.0.0.0/8, ::1) is this one machine, so they count as one.
  static std::string lockout_key(const std::string& address);
  // The last system error of a failed start.
  const std::string& get_error_text() const { return error_text_; }

  void _ready() override;
  void _process(double delta) override;
  void _exit_tree() override;

  // Polls the listener and the clients once (what each frame does).
  void poll();

 private:
  struct Client {
    int id = 0;
    int fd = -1;
    std::string address;
    bool authenticated = false;
    std::string buffer;  // bytes not yet ended by a line feed
    std::string out;     // framed replies not yet written
    bool closing = false;
    bool shut_down = false;
    bool dead = false;
    double close_deadline = 0.0;
    double last_activity = 0.0;
  };
  struct Attempts {
    int count = 0;
    double locked_until = 0.0;  // on `clock`; 0 when not locked
    double first_failure = 0.0;  // start of the count (all addresses: it lapses after LOCKOUT_TIME)
  };

  void _poll_once();
  bool _accept_one();  // true when a connection was refused
  void _read_client(Client& c);
  void _take_lines(Client& c);
  void _handle_line(Client& c, const std::string& line);
  void _password_attempt(Client& c, const std::string& line);
  void _command(Client& c, const std::string& line);
  void _send(Client& c, const std::string& text);
  void _flush(Client& c);
  void _close_after_send(Client& c);
  void _linger(Client& c);
  void _print(const std::string& text);
  double _now() const;
  ServerConsole* _console();

  int listen_fd_ = -1;
  int next_id_ = 1;
  std::vector<Client> clients_;
  // Connections on their way out (refused or told goodbye): they get their
  // last reply, then the remaining input is drained until the peer closes.
  std::vector<Client> closing_;
  std::map<std::string, Attempts> failed_attempts_;  // by lockout_key
  Attempts all_attempts_;                              // every address together
  void _expire_idle();
  vz::NodeRef<vz::Node> console_;
  std::string error_text_;
  bool polling_ = false;
  bool stop_requested_ = false;
};

}  // namespace game
