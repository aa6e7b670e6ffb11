/*
 * Runs a text console over TCP behind a password, driven without blocking by one poll per frame. A
 * pass takes in new connections, cuts received bytes into lines and hands each line to the
 * password check or, after login, to the sibling console, whose answer is queued as a
 * length-prefixed reply. Clients to be let go move from clients_ to closing_, which frees their
 * slot while the last reply drains. Wrong passwords are counted per address and over all
 * addresses, and either count can lock logins out for a time. Polling does nothing until start()
 * has succeeded.
 */
#include "scripts/server/rcon_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "engine/core/string_util.h"
#include "engine/os/platform.h"
#include "scripts/server/server_console.h"
#include "scripts/server/server_text.h"

namespace game {

namespace {

using vz::str::trim;
std::string lower(std::string s) { return vz::str::to_lower(std::move(s)); }

// Takes the same time whatever the guess, so the answer's timing tells
// nothing about how much of the password a guess got right.
bool constant_time_equal(const std::string& guess, const std::string& secret) {
  // Folding in the lengths rejects a guess that matches only as far as it goes: "ab" against "abc"
  // gives 2 ^ 3 = 1, which no later step can clear.
  unsigned diff = static_cast<unsigned>(guess.size() ^ secret.size());
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const unsigned char g = i < guess.size() ? static_cast<unsigned char>(guess[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(secret[i]);
  }
  return diff == 0;
}

// The descriptor becomes -1, so closing it again does nothing; the destructor can therefore run
// after stop().
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

RconServer::RconServer() : vz::Node("RCON"), clock(&vz::Platform::get_ticks_sec) {}

RconServer::~RconServer() {
  close_fd(listen_fd_);
  for (auto& c : clients_) close_fd(c.fd);
  for (auto& c : closing_) close_fd(c.fd);
}

// Lockouts, idle limits and close deadlines all read the time here, so a replaced clock moves them
// together.
double RconServer::_now() const { return clock ? clock() : vz::Platform::get_ticks_sec(); }

void RconServer::_print(const std::string& text) {
  if (output) {
    output(text);
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The lookup is repeated until it finds something, so a console added after this node became ready
// is still picked up. Without a parent or a matching sibling the result is null, which callers
// must handle.
ServerConsole* RconServer::_console() {
  if (!console_ && get_parent()) console_.reset(get_parent()->get_node_as<ServerConsole>("Console"));
  return dynamic_cast<ServerConsole*>(console_.get());
}

void RconServer::_ready() { _console(); }

void RconServer::_exit_tree() { stop(); }

void RconServer::_process(double) { poll(); }

int RconServer::start(int rcon_port, const std::string& rcon_password) {
  // Refused before anything is touched, so a server that is already running keeps its socket and
  // password.
  if (rcon_password.empty()) {
    const char* msg = "RCON password not set, RCON disabled for security";
    if (get_tree()) get_tree()->os().push_warning(msg);
    else std::fprintf(stderr, "WARNING: %s\n", msg);
    return ERR_INVALID_PARAMETER;
  }
  if (listen_fd_ >= 0) stop();
  // The error number is passed in as a value because the close below may overwrite errno.
  auto fail = [&](int err) {
    error_text_ = std::strerror(err);
    close_fd(listen_fd_);
    char msg[256];
    std::snprintf(msg, sizeof msg, "Failed to start RCON server on port %d: %s", rcon_port, error_text_.c_str());
    if (get_tree()) get_tree()->os().push_error(msg);
    else std::fprintf(stderr, "ERROR: %s\n", msg);
    return ERR_CANT_CREATE;
  };
  // Checked before the cast to 16 bits, which would turn 65536 into 0 and bind a port nobody asked
  // for.
  if (rcon_port < 0 || rcon_port > 65535) return fail(EINVAL);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail(errno);
  // Lets a restart bind the port while connections of the previous run are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(rcon_port));
  // Binding to loopback means that only programs on this machine can connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail(errno);
  if (::listen(listen_fd_, 16) != 0) return fail(errno);
  // With port 0 the system picks a free port, so the real number is read back from the socket.
  socklen_t len = sizeof addr;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
  else port = rcon_port;
  password = rcon_password;
  enabled = true;
  _print("[RCON] Server started on port " + std::to_string(port));
  return OK;
}

void RconServer::stop() {
  // The pass holds references into clients_, which clearing the list here would leave dangling.
  if (polling_) {
    stop_requested_ = true;
    return;
  }
  const bool was_listening = listen_fd_ >= 0;
  close_fd(listen_fd_);
  for (auto& c : clients_) close_fd(c.fd);
  for (auto& c : closing_) close_fd(c.fd);
  clients_.clear();
  closing_.clear();
  enabled = false;
  if (was_listening) _print("[RCON] Server stopped");
}

void RconServer::broadcast(const std::string& message) {
  for (auto& c : clients_)
    if (c.authenticated && !c.closing && !c.dead) _send(c, "[BROADCAST] " + message);
}

std::string RconServer::lockout_key(const std::string& address) {
  if (address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0) return "loopback";
  return address;
}

bool RconServer::is_locked_out(const std::string& address) {
  // The lock on everyone is tested before the address's own, and once it has run out the shared
  // count starts afresh.
  if (all_attempts_.locked_until > 0.0) {
    if (_now() < all_attempts_.locked_until) return true;
    all_attempts_ = Attempts{};
  }
  auto it = failed_attempts_.find(lockout_key(address));
  // A locked_until of zero marks an address with failures counted but no lock yet; its entry must
  // stay, or the count would be lost.
  if (it == failed_attempts_.end() || it->second.locked_until <= 0.0) return false;
  if (_now() < it->second.locked_until) return true;
  failed_attempts_.erase(it);  // served its time: five fresh tries
  return false;
}

void RconServer::poll() {
  if (!enabled || listen_fd_ < 0) return;
  // Signal handlers and console commands run inside the pass; a stop they
  // ask for waits until the pass is over.
  polling_ = true;
  _poll_once();
  polling_ = false;
  // polling_ has to be false by now, or stop() would just set the request again.
  if (stop_requested_) {
    stop_requested_ = false;
    stop();
  }
}

void RconServer::_poll_once() {
  for (auto& c : closing_) _linger(c);
  // _linger() sets the descriptor to -1 once it is done with a client, and that is the mark for
  // removal.
  std::erase_if(closing_, [](const Client& c) { return c.fd < 0; });

  _expire_idle();
  // A refused connection ends the frame's work.
  if (_accept_one()) return;

  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (clients_[i].closing || clients_[i].dead) continue;
    _read_client(clients_[i]);
  }
  // Also retries output left over from earlier passes, when the peer's socket was full.
  for (auto& c : clients_) _flush(c);

  std::vector<std::string> gone;
  // Walking backwards keeps the indexes still to come valid after an erase. Addresses are gathered
  // first and announced after the loop, so signal handlers see the list already cleaned up.
  for (std::size_t i = clients_.size(); i-- > 0;) {
    Client& c = clients_[i];
    if (!c.closing && !c.dead) continue;
    gone.push_back(c.address);
    // A closing client still has a reply to deliver and keeps its descriptor; a dead one has no
    // use for it.
    if (c.closing && !c.dead) closing_.push_back(std::move(c));
    else close_fd(c.fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const auto& address : gone) {
    client_disconnected.emit(address);
    _print("[RCON] Client disconnected: " + address);
  }
}

bool RconServer::_accept_one() {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // No waiting connection and an accepted one both return false, so the pass goes on to read; true
  // means refused.
  if (fd < 0) return false;
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  const std::string address = text;
  if (send_buffer_size > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer_size, sizeof send_buffer_size);

  if (is_locked_out(address)) {
    _print("[RCON] Rejected connection from locked out address: " + address);
    ::close(fd);
    return true;
  }
  Client c;
  c.fd = fd;
  c.address = address;
  // A client turned away here never enters clients_, so neither the connected nor the disconnected
  // signal fires for it. It goes through closing_ so that the error text can still arrive.
  if (static_cast<int>(clients_.size()) >= max_connections) {
    c.id = -1;
    _send(c, "ERROR: Server full");
    _close_after_send(c);
    closing_.push_back(std::move(c));
    return true;
  }
  c.id = next_id_++;
  c.last_activity = _now();
  clients_.push_back(std::move(c));
  Client& added = clients_.back();
  client_connected.emit(address);
  _print("[RCON] Client connected: " + address);
  _send(added, "Virivezir RCON Server. Enter password:");
  return false;
}

// Held slots keep the administrator out, so silent clients are let go.
void RconServer::_expire_idle() {
  const double now = _now();
  for (auto& c : clients_) {
    if (c.closing || c.dead) continue;
    // last_activity moves on a complete, non-empty line, not on received bytes, so trickling
    // characters without a line feed does not put off the time-out.
    if (!c.authenticated && now - c.last_activity >= LOGIN_TIMEOUT) {
      _send(c, "ERROR: Login timed out");
      _close_after_send(c);
    } else if (c.authenticated && now - c.last_activity >= IDLE_TIMEOUT) {
      _send(c, "ERROR: Idle time-out");
      _close_after_send(c);
    }
  }
}

void RconServer::_read_client(Client& c) {
  _take_lines(c);  // lines held back while output was waiting
  char buf[4096];
  // Reading stops while too much output is queued, so a peer that sends commands without reading
  // the replies cannot grow the queue through ever more commands.
  while (!c.closing && !c.dead && c.out.size() < OUTPUT_HIGH_WATER) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) {
      c.dead = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN only says that nothing more has arrived yet; other errors end the connection.
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
      break;
    }
    c.buffer.append(buf, static_cast<std::size_t>(n));
    _take_lines(c);
  }
}

void RconServer::_take_lines(Client& c) {
  auto too_long = [&] {
    c.buffer.clear();
    _send(c, "ERROR: Line too long");
    _close_after_send(c);
  };
  std::size_t nl;
  while (!c.closing && !c.dead && c.out.size() < OUTPUT_HIGH_WATER &&
         (nl = c.buffer.find('\n')) != std::string::npos) {
    if (nl > MAX_LINE_LENGTH) return too_long();
    // Lines are cut on raw bytes (a line feed never sits inside a UTF-8
    // sequence), then decoded, so a sequence split between reads survives.
    std::string line = trim(repair_utf8(std::string_view(c.buffer).substr(0, nl)));
    // The line is a copy of its own, so the buffer can be cut before the command runs.
    c.buffer.erase(0, nl + 1);
    if (!line.empty()) _handle_line(c, line);
  }
  if (c.closing || c.dead) return;
  // Whole lines may still be waiting here when output is held up, so only the tail after the last
  // line feed is measured. For "help\nsta" that is 8 - 4 - 1 = 3 bytes.
  const auto last = c.buffer.rfind('\n');
  const std::size_t unfinished = last == std::string::npos ? c.buffer.size() : c.buffer.size() - last - 1;
  if (unfinished > MAX_LINE_LENGTH) too_long();
}

void RconServer::_handle_line(Client& c, const std::string& line) {
  c.last_activity = _now();
  if (!c.authenticated) _password_attempt(c, line);
  else _command(c, line);
}

void RconServer::_password_attempt(Client& c, const std::string& line) {
  const char* locked_text = "Too many failed attempts. Locked out.";
  // Checked again because the connection may be older than the lockout; during one, even the right
  // password is refused.
  if (is_locked_out(c.address)) {
    _send(c, locked_text);
    _close_after_send(c);
    return;
  }
  if (constant_time_equal(line, password)) {
    c.authenticated = true;
    failed_attempts_.erase(lockout_key(c.address));
    all_attempts_.count = 0;
    _send(c, "Authentication successful. Type 'help' for commands.");
    _print("[RCON] Client authenticated: " + c.address);
    return;
  }
  const std::string key = lockout_key(c.address);
  Attempts& a = failed_attempts_[key];
  a.count += 1;
  // The shared window is fixed at its first failure and does not slide: a failure later than
  // LOCKOUT_TIME after that one opens a new window.
  if (all_attempts_.count == 0 || _now() - all_attempts_.first_failure > LOCKOUT_TIME)
    all_attempts_ = Attempts{0, 0.0, _now()};
  const bool everyone = ++all_attempts_.count >= MAX_TOTAL_FAILED_ATTEMPTS;
  if (everyone) {
    all_attempts_.count = 0;
    all_attempts_.locked_until = _now() + LOCKOUT_TIME;
    _print("[RCON] Too many failed attempts from all addresses: every address locked out");
  }
  if (a.count >= MAX_FAILED_ATTEMPTS || everyone) {
    // The count restarts, but the entry stays for its locked_until, which is_locked_out() reads
    // and later erases.
    a.count = 0;
    a.locked_until = _now() + LOCKOUT_TIME;
    _print("[RCON] Address locked out: " + c.address);
    // Every connection of that address that has not logged in goes too, so
    // holding several open does not buy more tries.
    for (auto& other : clients_) {
      // The client that just failed is in this list as well, so it gets its message and its close
      // here. When everyone is locked out, the address no longer matters.
      if ((!everyone && lockout_key(other.address) != key) || other.authenticated || other.closing || other.dead)
        continue;
      _send(other, locked_text);
      _close_after_send(other);
    }
    return;
  }
  char msg[64];
  // The count already includes this failure: with a limit of 5, the first wrong password reports 4
  // remaining.
  std::snprintf(msg, sizeof msg, "Invalid password. %d attempts remaining.", MAX_FAILED_ATTEMPTS - a.count);
  _send(c, msg);
}

void RconServer::_command(Client& c, const std::string& line) {
  command_received.emit(c.id, line);
  // The lowercase copy is compared as a whole line, so "QUIT" leaves while "quit now" goes to the
  // console, which receives the text in its original case.
  const std::string word = lower(line);
  if (word == "exit" || word == "quit" || word == "disconnect") {
    _send(c, "Goodbye.");
    _close_after_send(c);
    return;
  }
  if (word == "rcon") {
    _send(c, "RCON Status: Connected as admin");
    return;
  }
  ServerConsole* console = _console();
  if (!console) {
    _send(c, "ERROR: Console not available");
    return;
  }
  std::string reply = console->execute_line(line);
  // An empty answer is sent as "OK", so the client can tell that the command has finished.
  _send(c, reply.empty() ? std::string("OK") : reply);
}

void RconServer::_send(Client& c, const std::string& text) {
  if (c.dead || c.fd < 0) return;
  // The length counts the text and its line feed but not the header, and goes out lowest byte
  // first. "OK" gives 3, so the bytes are 03 00 00 00 followed by "OK" and a line feed, 7 in all.
  const auto n = static_cast<uint32_t>(text.size() + 1);
  const char header[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  c.out.append(header, 4);
  c.out += text;
  c.out += '\n';
  _flush(c);
}

void RconServer::_flush(Client& c) {
  while (!c.dead && c.fd >= 0 && !c.out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it, SIGPIPE would
    // by default end the whole server.
    ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A send may take only part of the queue; the rest keeps its order for the next round.
      c.out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    c.dead = true;
  }
}

void RconServer::_close_after_send(Client& c) {
  // Nothing is closed yet: the mark stops further reading, and the end of the pass moves the
  // client to closing_.
  c.closing = true;
  c.close_deadline = _now() + CLOSE_GRACE;
}

// Closing at once with unread input would reset the connection and could
// lose the last reply; so the reply goes first, then our side shuts, then
// whatever the peer still sends is read away until it closes too.
void RconServer::_linger(Client& c) {
  if (c.fd < 0) return;
  _flush(c);
  // The deadline wins even over unsent output, so a peer that never reads cannot hold the
  // descriptor forever.
  if (c.dead || _now() >= c.close_deadline) {
    close_fd(c.fd);
    return;
  }
  // Shutting down our side must wait until the queue is empty, since nothing can be sent
  // afterwards.
  if (!c.out.empty()) return;
  if (!c.shut_down) {
    ::shutdown(c.fd, SHUT_WR);
    c.shut_down = true;
  }
  char buf[4096];
  while (true) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // The peer has not closed yet, so the client stays in closing_ and is tried again on the next
    // pass.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close_fd(c.fd);
    return;
  }
}

}  // namespace game
