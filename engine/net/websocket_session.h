#pragma once
// Internal to the two WebSocket peers: one connection's read loop, capped
// write queue, close and ping. Include only from the peers' sources (it pulls
// in Beast). All handlers run on the thread that runs the owner's io_context.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace vz::wsdetail {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// The server's first frame on every connection: this tag, then the client's
// peer id as 4 bytes, little endian. Call frames never start with a zero byte.
inline constexpr char ID_FRAME_TAG[] = "\0vzid";

// Events are queued while Asio runs and emitted after it, so a handler may
// close or drop the peer safely.
struct PeerEvent {
  enum Kind { CONNECTED, DISCONNECTED, PACKET, CONNECTED_TO_SERVER, CONNECTION_FAILED, SERVER_DISCONNECTED, WARNING };
  Kind kind;
  int peer = 0;
  std::string data;
};

struct Limits {
  std::size_t max_incoming_frame = 64 * 1024;
  std::size_t max_queued_bytes = 1024 * 1024;    // reliable frames beyond this close the link
  std::size_t unreliable_backlog = 32 * 1024;    // unreliable frames wait for a queue below this
  std::chrono::milliseconds ping_interval{500};
  std::chrono::seconds handshake_timeout{10};
  std::chrono::seconds idle_timeout{20};
};

// Runs the handlers that are ready, but a bounded number per frame: a peer
// that floods frames must not keep the frame loop inside Asio.
inline void run_ready(net::io_context& ioc, int budget = 4096) {
  while (budget-- > 0 && ioc.poll_one() > 0) {
  }
}

template <class NextLayer>
class Session : public std::enable_shared_from_this<Session<NextLayer>> {
 public:
  template <class... Args>
  Session(int id, const Limits& limits, Args&&... args) : ws(std::forward<Args>(args)...), id_(id), limits_(limits) {
    ws.binary(true);
    ws.read_message_max(limits.max_incoming_frame);
    websocket::stream_base::timeout t{};
    t.handshake_timeout = limits.handshake_timeout;
    t.idle_timeout = limits.idle_timeout;
    t.keep_alive_pings = false;  // we ping on our own schedule and measure the pongs
    ws.set_option(t);
  }

  websocket::stream<NextLayer> ws;
  std::function<void(int, std::string&&)> on_packet;
  std::function<void(int, const std::string&)> on_end;   // once, with the cause
  std::function<void(const std::string&)> on_warning;
  std::function<void(std::size_t)> on_written;  // a queued frame of that size left the queue

  int id() const { return id_; }
  bool is_open() const { return open_ && !ended_; }
  bool is_started() const { return open_; }  // the handshake is done
  bool is_closing() const { return closing_; }
  int rtt_ms() const { return rtt_ms_; }

  // After the handshake.
  void start() {
    open_ = true;
    ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind != websocket::frame_type::pong || !awaiting_pong_) return;
      if (payload != beast::string_view(ping_payload_)) return;
      awaiting_pong_ = false;
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - ping_sent_).count();
      rtt_ms_ = static_cast<int>((us + 500) / 1000);
    });
    do_read();
    ping_if_due(Clock::now());
  }

  bool accepts_unreliable(std::size_t bytes) const {
    return open_ && !ended_ && !closing_ && queued_bytes_ <= limits_.unreliable_backlog &&
           queued_bytes_ + bytes <= limits_.max_queued_bytes;
  }

  // 0 queued, 1 dropped (unreliable backlog), 2 refused (closed or overflow).
  int send(std::shared_ptr<const std::string> frame, bool unreliable) {
    if (!open_ || ended_ || closing_) return 2;
    if (unreliable && queued_bytes_ > limits_.unreliable_backlog) return 1;
    if (queued_bytes_ + frame->size() > limits_.max_queued_bytes) {
      if (unreliable) return 1;
      if (on_warning) on_warning("peer " + std::to_string(id_) + " is not reading; send queue full, closing");
      close(websocket::close_code::policy_error, "send queue full");
      return 2;
    }
    queued_bytes_ += frame->size();
    queue_.push_back(std::move(frame));
    if (!writing_) do_write();
    return 0;
  }

  // Graceful close after the queued frames.
  void close(websocket::close_code code, const std::string& reason) {
    if (closing_ || ended_) return;
    closing_ = true;
    close_reason_ = websocket::close_reason(code, reason.substr(0, 120));
    maybe_send_close();
  }

  void ping_if_due(Clock::time_point now) {
    if (!open_ || ended_ || closing_ || ping_in_flight_) return;
    if (awaiting_pong_ && now - ping_sent_ < std::chrono::seconds(5)) return;
    if (!awaiting_pong_ && last_ping_ != Clock::time_point{} && now - last_ping_ < limits_.ping_interval) return;
    ping_payload_ = std::to_string(++ping_seq_);
    awaiting_pong_ = true;
    ping_in_flight_ = true;
    ping_sent_ = last_ping_ = now;
    ws.async_ping(websocket::ping_data(ping_payload_.c_str()), [self = this->shared_from_this()](beast::error_code) {
      self->ping_in_flight_ = false;
      self->maybe_send_close();
    });
  }

  // While paused, no further frames are read: a reader that hands frames to
  // a slower thread stops taking them off the socket, and TCP pushes back.
  void pause_reading() { paused_ = true; }
  void resume_reading() {
    paused_ = false;
    if (read_parked_ && !ended_) {
      read_parked_ = false;
      do_read();
    }
  }

  // Immediate teardown (shutdown of the owner); no callbacks afterwards.
  void abort() {
    ended_ = true;
    on_packet = nullptr;
    on_end = nullptr;
    on_warning = nullptr;
    on_written = nullptr;
    beast::close_socket(beast::get_lowest_layer(ws));
  }

  void end(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    beast::close_socket(beast::get_lowest_layer(ws));
    if (auto cb = std::move(on_end)) cb(id_, why);
  }

 private:
  void do_read() {
    ws.async_read(rbuf_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->ended_) return;
      if (ec) {
        if (ec == websocket::error::message_too_big && self->on_warning)
          self->on_warning("peer " + std::to_string(self->id_) + " sent a frame over " +
                           std::to_string(self->limits_.max_incoming_frame) + " bytes; closing");
        std::string why = ec.message();
        if (ec == websocket::error::closed) why = "closed: " + std::string(self->ws.reason().reason.c_str());
        self->end(why);
        return;
      }
      std::string data = beast::buffers_to_string(self->rbuf_.data());
      self->rbuf_.consume(self->rbuf_.size());
      if (!self->closing_ && self->on_packet) {
        auto cb = self->on_packet;  // the callback may tear this session down
        cb(self->id_, std::move(data));
      }
      if (self->ended_) return;
      if (self->paused_) self->read_parked_ = true;
      else self->do_read();
    });
  }

  void do_write() {
    writing_ = true;
    auto frame = queue_.front();
    ws.async_write(net::buffer(*frame), [self = this->shared_from_this(), frame](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      self->queued_bytes_ -= frame->size();
      self->queue_.pop_front();
      if (self->on_written) self->on_written(frame->size());
      if (ec || self->ended_) return;  // the read loop reports the end
      if (!self->queue_.empty()) self->do_write();
      else self->maybe_send_close();
    });
  }

  void maybe_send_close() {
    if (!closing_ || close_sent_ || ended_ || writing_ || ping_in_flight_ || !queue_.empty()) return;
    close_sent_ = true;
    if (!open_) {
      end("closed");
      return;
    }
    ws.async_close(close_reason_, [self = this->shared_from_this()](beast::error_code ec) {
      self->end(ec ? ec.message() : std::string("closed"));
    });
  }

  int id_;
  Limits limits_;
  beast::flat_buffer rbuf_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queued_bytes_ = 0;
  bool open_ = false, ended_ = false, closing_ = false, close_sent_ = false, writing_ = false;
  bool paused_ = false, read_parked_ = false;
  websocket::close_reason close_reason_;
  bool ping_in_flight_ = false, awaiting_pong_ = false;
  unsigned ping_seq_ = 0;
  std::string ping_payload_;
  Clock::time_point ping_sent_{}, last_ping_{};
  int rtt_ms_ = -1;
};

}  // namespace vz::wsdetail
