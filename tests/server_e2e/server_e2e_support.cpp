/*
 * Talks to the remote console over one TCP socket: commands go out as raw bytes, and replies are
 * cut from a buffer that fill tops up with one recv at a time. read_reply and wait_closed turn
 * their time-out into a single deadline, so all the partial reads of one call share it. Once the
 * stream has ended, eof_ stays set and fill reads no more.
 */
#include "tests/server_e2e/server_e2e_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace server_e2e {

RconClient::RconClient(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RconClient::~RconClient() {
  if (fd_ >= 0) ::close(fd_);
}

void RconClient::send_line(const std::string& line) { send_raw(line + "\n"); }

void RconClient::send_raw(const std::string& bytes) {
  if (fd_ >= 0) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool RconClient::fill(std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0 || eof_) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[4096];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> RconClient::read_reply(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (buffer_.size() >= 4) {
      uint32_t len = 0;
      // The length prefix is little-endian: bytes 05 00 00 00 give 5, so nine bytes must be
      // buffered before the reply is cut out. Whatever follows stays for the next call.
      for (int i = 3; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(buffer_[i]);
      if (buffer_.size() >= 4 + len) {
        std::string text = buffer_.substr(4, len);
        buffer_.erase(0, 4 + len);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
      }
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

bool RconClient::wait_closed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!eof_) {
    // fill also returns false when it has just met the end, so eof_ is looked at again to tell a
    // close from a time-out.
    if (!fill(deadline) && !eof_) return false;
    buffer_.clear();
  }
  return true;
}

}  // namespace server_e2e
