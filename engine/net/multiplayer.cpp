/*
 * Carries remote calls between peers as MessagePack arrays of path, method and arguments. Outgoing
 * calls pass from rpc() to send_call(), which checks them against the local registration and, on a
 * server, gathers reliable ones per peer in outbox_ until flush() writes them together. Incoming
 * frames arrive through the peer's packet_received signal; _receive() decodes them with
 * FrameReader, and _dispatch() checks target, direction, admission and argument types before it
 * runs the handler. poll() does not flush by itself, so a server has to call flush() once its
 * calls are made. Refused input is counted per sender by drop().
 */
#include "engine/net/multiplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/core/node.h"
#include "engine/os/platform.h"

namespace vz {

namespace {

// Both ends use the same pair: send_call() refuses a frame over the cap for its direction, and
// _receive() drops one. A server may send 4194304 bytes but accepts 65536.
constexpr std::size_t MAX_FRAME_TO_SERVER = 64 * 1024;
constexpr std::size_t MAX_FRAME_TO_CLIENT = 4 * 1024 * 1024;
// Calls kept for the gathered writes before they go out anyway.
constexpr std::size_t MAX_HELD_CALLS = 4096;

// Text that is not UTF-8 would make every later dump() of it throw.
bool valid_utf8(const std::string& s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Continuation bytes and the leads 0xC0 and 0xC1, which could start nothing but overlong
    // forms, give 0. The bounds test stops a sequence cut off at the end of the text.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > n) return false;
    // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3 A9
    // it leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = c & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, values above 0x10FFFF and surrogates such as ED A0
    // 80. Two-byte forms need no lower check, since a lead of 0xC2 already gives 0x80 or more.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Reads one MessagePack value straight into the tree (a crowded server reads
// thousands of frames a second), refusing deep nesting (later code recurses
// once per level), text that is not UTF-8 and anything left over. What it
// accepts it builds as the general MessagePack reader would, value types
// included: ext values as binary with their subtype, a repeated map key
// replacing the earlier value in its place.
class FrameReader {
 public:
  FrameReader(const std::string& bytes)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(p_ + bytes.size()) {}

  // False when the value is broken or bytes remain after it. out may then hold a partly built
  // value, which is why parse_frame() passes a local one.
  bool read_all(Variant& out) { return value(out, 0) && p_ == end_; }

 private:
  const unsigned char* p_;
  const unsigned char* end_;

  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

  // Reads sizeof(T) bytes in big-endian order, so 01 2C as uint16 gives 300. Floats are assembled
  // as integers first and then have their bits copied over.
  template <class T>
  bool number(T& out) {
    constexpr std::size_t N = sizeof(T);
    if (left() < N) return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < N; ++i) v = (v << 8) | p_[i];
    p_ += N;
    if constexpr (std::is_same_v<T, float>) {
      const auto bits = static_cast<std::uint32_t>(v);
      std::memcpy(&out, &bits, sizeof out);
    } else if constexpr (std::is_same_v<T, double>) {
      std::memcpy(&out, &v, sizeof out);
    } else {
      out = static_cast<T>(v);
    }
    return true;
  }

  // The length comes from the frame, so it is compared with left() first: a claimed 4 GB in a
  // short frame allocates nothing.
  bool text(std::size_t n, std::string& out) {
    if (left() < n) return false;
    out.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return valid_utf8(out);
  }

  template <class Len>
  bool sized_text(std::string& out) {
    Len n{};
    return number(n) && text(n, out);
  }

  // A map key: text of any width.
  bool key(std::string& out) {
    if (p_ == end_) return false;
    const unsigned char b = *p_++;
    if ((b & 0xE0) == 0xA0) return text(b & 0x1F, out);
    switch (b) {
      case 0xD9: return sized_text<std::uint8_t>(out);
      case 0xDA: return sized_text<std::uint16_t>(out);
      case 0xDB: return sized_text<std::uint32_t>(out);
      default: return false;
    }
  }

  // Serves bin values, which have no subtype, and ext values, which do. The subtype is read as a
  // signed byte and stored unsigned, so -1 becomes 255.
  bool bytes(std::size_t n, Variant& out, bool with_subtype, std::int8_t subtype) {
    if (left() < n) return false;
    Variant::binary_t b(std::vector<std::uint8_t>(p_, p_ + n));
    p_ += n;
    if (with_subtype) b.set_subtype(static_cast<std::uint8_t>(subtype));
    out = Variant::binary_t(std::move(b));
    return true;
  }

  template <class Len>
  bool ext(Variant& out) {
    Len n{};
    std::int8_t subtype = 0;
    return number(n) && number(subtype) && bytes(n, out, true, subtype);
  }

  bool fixext(std::size_t n, Variant& out) {
    std::int8_t subtype = 0;
    return number(subtype) && bytes(n, out, true, subtype);
  }

  // depth is that of the array itself, 0 at the top, and its elements are read at depth + 1, so
  // the test bounds how far containers nest.
  bool array(std::size_t n, Variant& out, int depth) {
    if (depth + 1 > Multiplayer::MAX_DEPTH) return false;
    out = Variant::array();
    auto& items = out.get_ref<Variant::array_t&>();
    // A claimed count of 4000000000 with 50 bytes left reserves room for 50.
    items.reserve(std::min(n, left()));  // every element takes a byte at least
    for (std::size_t i = 0; i < n; ++i) {
      items.emplace_back();
      if (!value(items.back(), depth + 1)) return false;
    }
    return true;
  }

  // Keeps pairs in the order of the frame. With a=1, b=2, a=3 the result is a=3, b=2, because a
  // repeat overwrites the value at the first position.
  bool map(std::size_t n, Variant& out, int depth) {
    if (depth + 1 > Multiplayer::MAX_DEPTH) return false;
    out = Variant::object();
    auto& fields = out.get_ref<Variant::object_t&>();
    using Pairs = std::vector<Variant::object_t::value_type>;
    Pairs& pairs = fields;  // appended directly; repeats are looked up below
    pairs.reserve(std::min(n, left() / 2));
    // Maps each key, as a view of the string inside pairs, to its position. Below 16 stored pairs
    // a scan is used instead; from then on an empty index is filled from pairs before the lookup,
    // also after it was cleared.
    std::unordered_map<std::string_view, std::size_t> index;  // for large maps only
    std::string k;
    for (std::size_t i = 0; i < n; ++i) {
      if (!key(k)) return false;
      Variant v;
      if (!value(v, depth + 1)) return false;
      // This position means not found; a hit below replaces it with a smaller one.
      std::size_t at = pairs.size();
      if (pairs.size() < 16) {
        for (std::size_t j = 0; j < pairs.size(); ++j)
          if (pairs[j].first == k) at = j;
      } else {
        if (index.empty())
          for (std::size_t j = 0; j < pairs.size(); ++j) index.emplace(pairs[j].first, j);
        if (auto it = index.find(k); it != index.end()) at = it->second;
      }
      if (at < pairs.size()) {
        pairs[at].second = std::move(v);
        continue;
      }
      const bool moves = pairs.size() == pairs.capacity();  // the index's views would dangle
      pairs.emplace_back(std::move(k), std::move(v));
      if (moves) index.clear();
      else if (!index.empty()) index.emplace(pairs.back().first, pairs.size() - 1);
      k.clear();
    }
    return true;
  }

  // Widens the number to the type the Variant stores: a float becomes a double, and a uint8
  // becomes the unsigned kind, which the Variant keeps apart from signed.
  template <class T, class Out>
  bool scalar(Variant& out) {
    T v{};
    if (!number(v)) return false;
    out = static_cast<Out>(v);
    return true;
  }

  // The first byte gives the type and, for small values, the value or length too. array() and
  // map() get the depth unchanged and raise it for their contents.
  bool value(Variant& out, int depth) {
    if (p_ == end_) return false;
    const unsigned char b = *p_++;
    if (b <= 0x7F) {
      out = static_cast<Variant::number_unsigned_t>(b);
      return true;
    }
    // The byte itself read as signed: 0xFF is -1 and 0xE0 is -32.
    if (b >= 0xE0) {
      out = static_cast<Variant::number_integer_t>(static_cast<std::int8_t>(b));
      return true;
    }
    if ((b & 0xF0) == 0x80) return map(b & 0x0F, out, depth);
    if ((b & 0xF0) == 0x90) return array(b & 0x0F, out, depth);
    if ((b & 0xE0) == 0xA0) {
      std::string s;
      if (!text(b & 0x1F, s)) return false;
      out = std::move(s);
      return true;
    }
    using U = Variant::number_unsigned_t;
    using I = Variant::number_integer_t;
    std::string s;
    switch (b) {
      case 0xC0: out = nullptr; return true;
      case 0xC2: out = false; return true;
      case 0xC3: out = true; return true;
      case 0xC4: { std::uint8_t n{}; return number(n) && bytes(n, out, false, 0); }
      case 0xC5: { std::uint16_t n{}; return number(n) && bytes(n, out, false, 0); }
      case 0xC6: { std::uint32_t n{}; return number(n) && bytes(n, out, false, 0); }
      case 0xC7: return ext<std::uint8_t>(out);
      case 0xC8: return ext<std::uint16_t>(out);
      case 0xC9: return ext<std::uint32_t>(out);
      case 0xCA: return scalar<float, double>(out);
      case 0xCB: return scalar<double, double>(out);
      case 0xCC: return scalar<std::uint8_t, U>(out);
      case 0xCD: return scalar<std::uint16_t, U>(out);
      case 0xCE: return scalar<std::uint32_t, U>(out);
      case 0xCF: return scalar<std::uint64_t, U>(out);
      case 0xD0: return scalar<std::int8_t, I>(out);
      case 0xD1: return scalar<std::int16_t, I>(out);
      case 0xD2: return scalar<std::int32_t, I>(out);
      case 0xD3: return scalar<std::int64_t, I>(out);
      case 0xD4: return fixext(1, out);
      case 0xD5: return fixext(2, out);
      case 0xD6: return fixext(4, out);
      case 0xD7: return fixext(8, out);
      case 0xD8: return fixext(16, out);
      case 0xD9: if (!sized_text<std::uint8_t>(s)) return false; out = std::move(s); return true;
      case 0xDA: if (!sized_text<std::uint16_t>(s)) return false; out = std::move(s); return true;
      case 0xDB: if (!sized_text<std::uint32_t>(s)) return false; out = std::move(s); return true;
      case 0xDC: { std::uint16_t n{}; return number(n) && array(n, out, depth); }
      case 0xDD: { std::uint32_t n{}; return number(n) && array(n, out, depth); }
      case 0xDE: { std::uint16_t n{}; return number(n) && map(n, out, depth); }
      case 0xDF: { std::uint32_t n{}; return number(n) && map(n, out, depth); }
      default: return false;  // 0xC1 is never used
    }
  }
};

// is_number_integer() is true for unsigned values as well. NaN and the infinities, which a
// MessagePack float can carry, are refused.
bool finite_number(const Variant& v) {
  if (v.is_number_integer()) return true;
  return v.is_number_float() && std::isfinite(v.get<double>());
}

bool check_one(Multiplayer::ArgType t, const Variant& v) {
  switch (t) {
    case Multiplayer::ARG_ANY: return true;
    case Multiplayer::ARG_BOOL: return v.is_boolean();
    case Multiplayer::ARG_INT:
      if (v.is_number_integer()) return true;
      if (v.is_number_float()) {  // 3.0 from a float encoder counts as 3
        double d = v.get<double>();
        // 9.0e15 lies below 2^53, about 9.007e15, and up to there a double holds whole numbers
        // exactly. 2.5 fails the floor test.
        return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
      }
      return false;
    case Multiplayer::ARG_NUMBER: return finite_number(v);
    case Multiplayer::ARG_STRING: return v.is_string();
    case Multiplayer::ARG_ARRAY: return v.is_array();
    case Multiplayer::ARG_DICTIONARY: return v.is_object();
    // Takes an array of exactly three finite numbers or an object with x, y and z; further keys in
    // the object are let through.
    case Multiplayer::ARG_VECTOR3:
      if (v.is_array()) return v.size() == 3 && finite_number(v[0]) && finite_number(v[1]) && finite_number(v[2]);
      if (v.is_object()) {
        for (const char* k : {"x", "y", "z"}) {
          auto it = v.find(k);
          if (it == v.end() || !finite_number(*it)) return false;
        }
        return true;
      }
      return false;
    case Multiplayer::ARG_BINARY: return v.is_binary();
  }
  return false;
}

bool safe_path(const std::string& path) {
  if (path.empty() || path.size() > Multiplayer::MAX_PATH || path.front() == '/') return false;
  std::size_t start = 0;
  // The <= matters for a path like a/: the last round starts at the end of the string and finds
  // the empty segment there. For a/b, start goes 0, 2, 4 and the loop ends.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view seg(path.data() + start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

// A frame as a non-empty MessagePack array, nesting bounded.
bool parse_frame(const std::string& frame, Variant& out) {
  // Builds into a local value, so a frame that fails halfway leaves out as it was. The catch
  // covers exceptions thrown while building, such as a failed allocation.
  try {
    Variant built;
    if (!FrameReader(frame).read_all(built)) return false;
    out = std::move(built);
  } catch (...) {
    return false;
  }
  // Callers read out[0] without a test of their own, so an empty array has to count as a failure
  // here.
  return out.is_array() && !out.empty();
}

}  // namespace

Multiplayer::Multiplayer(SceneTree& tree) : tree_(tree) {}

// The peer is shared and may outlive this object, while the connected lambdas capture this.
Multiplayer::~Multiplayer() {
  for (auto& c : peer_connections_) c.disconnect();
}

// The order matters: calls gathered for the old peer go out through it first, and its connections
// are cut before the new ones are made. A null peer leaves this object without a link, and rpc()
// then returns ERR_UNCONFIGURED.
void Multiplayer::set_multiplayer_peer(std::shared_ptr<MultiplayerPeer> peer) {
  flush();
  outbox_.clear();
  for (auto& c : peer_connections_) c.disconnect();
  peer_connections_.clear();
  logged_peers_.clear();
  dropped_.clear();
  peer_ = std::move(peer);
  if (!peer_) return;
  MultiplayerPeer& p = *peer_;
  peer_connections_.push_back(p.peer_connected.connect([this](int id) { peer_connected.emit(id); }));
  // Per-peer state goes before the signal is passed on, so a handler already sees a dropped count
  // of 0. Calls still gathered for that peer are discarded with its outbox.
  peer_connections_.push_back(p.peer_disconnected.connect([this](int id) {
    logged_peers_.erase(id);
    dropped_.erase(id);
    admitted_.erase(id);
    outbox_.erase(id);
    peer_disconnected.emit(id);
  }));
  peer_connections_.push_back(p.connected_to_server.connect([this] { connected_to_server.emit(); }));
  peer_connections_.push_back(p.connection_failed.connect([this] { connection_failed.emit(); }));
  peer_connections_.push_back(p.server_disconnected.connect([this] { server_disconnected.emit(); }));
  peer_connections_.push_back(
      p.packet_received.connect([this](int from, const std::string& frame) { _receive(from, frame); }));
  peer_connections_.push_back(p.warning.connect([this](const std::string& w) { warn("Multiplayer: " + w); }));
}

int Multiplayer::get_unique_id() const { return peer_ ? peer_->get_unique_id() : 0; }

bool Multiplayer::is_server() const { return peer_ && peer_->is_server(); }

std::vector<int> Multiplayer::get_peers() const { return peer_ ? peer_->get_peer_ids() : std::vector<int>{}; }

void Multiplayer::register_rpc(Node* node, const std::string& method, RpcConfig config, Handler handler) {
  if (!node) return;
  auto& methods = registry_[node];
  for (auto it = methods.begin(); it != methods.end();) {  // a freed node's address reused
    if (it->second.node.get() != node) it = methods.erase(it);
    else ++it;
  }
  methods[method] = Entry{NodeRef<Node>(node), std::move(config), std::move(handler)};
}

void Multiplayer::unregister_rpc(Node* node, const std::string& method) {
  auto it = registry_.find(node);
  if (it != registry_.end()) it->second.erase(method);
}

// The registry is keyed by address, so the NodeRef must still lead to this node; otherwise the
// entry belongs to a freed node that had the same address. The returned pointer dies with its
// entry.
const Multiplayer::Entry* Multiplayer::find_entry(Node* node, const std::string& method) const {
  auto it = registry_.find(node);
  if (it == registry_.end()) return nullptr;
  auto m = it->second.find(method);
  if (m == it->second.end() || m->second.node.get() != node) return nullptr;
  return &m->second;
}

std::string Multiplayer::encode_call(const std::string& path, const std::string& method, const Variant& args) {
  // The bytes of [path, method, args] written piece by piece: the arguments
  // (a whole game state, or a snapshot) are not copied into a call array.
  try {
    std::string out;
    // 0x93 opens an array of three. An empty path, method and argument list add one byte each, so
    // the smallest call is 4 bytes, the minimum _receive() accepts.
    out.push_back(static_cast<char>(0x93));
    Variant::to_msgpack(Variant(path), out);
    Variant::to_msgpack(Variant(method), out);
    if (args.is_array()) Variant::to_msgpack(args, out);
    else out.push_back(static_cast<char>(0x90));  // no arguments
    return out;
  } catch (...) {
    return {};
  }
}

// The counts must match exactly: there are no optional arguments, and an empty type list accepts
// just an empty array.
bool Multiplayer::check_args(const std::vector<ArgType>& types, const Variant& args) {
  if (!args.is_array() || args.size() != types.size()) return false;
  for (std::size_t i = 0; i < types.size(); ++i)
    if (!check_one(types[i], args[i])) return false;
  return true;
}

// A positive id is a single target. A negative one means everyone but that peer, so -7 takes 7 off
// the list. The lowest int is refused because negating it would overflow.
int Multiplayer::rpc(int peer_id, const std::string& path, const std::string& method, const Variant& args) {
  if (!peer_) return ERR_UNCONFIGURED;
  if (!args.is_array() || peer_id == std::numeric_limits<int>::min()) return ERR_INVALID_PARAMETER;
  std::vector<int> targets;
  if (peer_id > 0) {
    targets.push_back(peer_id);
    return send_call(targets, false, path, method, args, nullptr);
  }
  targets = peer_->get_peer_ids();
  if (peer_id != TARGET_ALL) std::erase(targets, -peer_id);
  // The transport listed them as up just now.
  return send_call(targets, true, path, method, args, nullptr);
}

// accepted, when given, gains the ids whose call was gathered or taken by the transport. It is
// appended to, not cleared first.
int Multiplayer::rpc(const std::vector<int>& targets, const std::string& path, const std::string& method,
                     const Variant& args, std::vector<int>* accepted) {
  if (!peer_) return ERR_UNCONFIGURED;
  if (!args.is_array()) return ERR_INVALID_PARAMETER;
  return send_call(targets, false, path, method, args, accepted);
}

int Multiplayer::send_call(const std::vector<int>& targets, bool targets_live, const std::string& path,
                           const std::string& method, const Variant& args, std::vector<int>* accepted) {
  auto transfer = MultiplayerPeer::TRANSFER_MODE_RELIABLE;
  bool before_admission = false;
  // The local registration supplies the transfer mode, the admission rule and the signature.
  // Without one the call goes out reliable and unchecked, and counts as not allowed before
  // admission.
  if (Node* local = tree_.get_root()->get_node(path)) {
    if (const Entry* e = find_entry(local, method)) {
      transfer = e->config.transfer;
      before_admission = e->config.before_admission;
      if (!check_args(e->config.args, args)) {
        warn("Multiplayer: not sending " + path + "." + method + ": arguments do not match its signature");
        return ERR_INVALID_PARAMETER;
      }
    }
  }
  std::string frame = encode_call(path, method, args);
  if (frame.empty()) return ERR_INVALID_PARAMETER;
  std::size_t cap = peer_->is_server() ? MAX_FRAME_TO_CLIENT : MAX_FRAME_TO_SERVER;
  if (frame.size() > cap) {
    warn("Multiplayer: not sending " + path + "." + method + ": " + std::to_string(frame.size()) + " bytes is over the " +
         std::to_string(cap) + " byte limit");
    return ERR_INVALID_PARAMETER;
  }
  auto shared = std::make_shared<const std::string>(std::move(frame));
  // Nothing of the game reaches a peer before it is admitted.
  const bool door = admission_required_ && !before_admission && peer_->is_server();
  auto keep = peer_;
  // Many small reliable calls to one peer in a frame cost one write together.
  const bool server = keep->is_server();
  const bool reliable = transfer == MultiplayerPeer::TRANSFER_MODE_RELIABLE;
  // Has to come before the loop: flush() empties held_, while the flag held below relies on this
  // call's frame staying in it.
  if (held_.size() >= MAX_HELD_CALLS) flush();  // a caller that never ends its frame
  bool held = false;
  int result = OK;
  for (int id : targets) {
    // One lookup per target; a box is made only for a peer that is there.
    Outbox* box = nullptr;
    if (server)
      if (auto it = outbox_.find(id); it != outbox_.end()) box = &it->second;
    // The box carries a copy of the admission state, which saves a second lookup. With several
    // targets the unadmitted are skipped silently; a sole target gives ERR_UNAVAILABLE.
    if (door && !(box ? box->admitted : admitted_.count(id) > 0)) {
      if (targets.size() == 1) result = ERR_UNAVAILABLE;
      continue;
    }
    if (!targets_live && !keep->has_peer(id)) {
      result = ERR_UNAVAILABLE;
      continue;
    }
    if (server && !box) box = &outbox(id);
    if (box) {
      // 5 bytes is the longest array header flush() writes. With 4194000 bytes gathered, a call of
      // 400 makes 4194405, over the cap of 4194304, so a reliable call has the box flushed before
      // it is added.
      const bool fits = box->bytes + shared->size() + 5 <= cap;
      // An unreliable call rides in the gathered write when the link would
      // take it now anyway: the same order, one write instead of two.
      if (reliable || (fits && !box->calls.empty() && keep->accepts_unreliable(id, box->bytes + shared->size() + 5))) {
        if (!fits) flush(id);
        // calls holds raw pointers, so something else must own the bytes. first owns the call that
        // opens a box; later ones are owned by held_, which takes this frame once however many
        // boxes point to it.
        if (box->calls.empty()) {
          box->first = shared;
        } else if (!held) {
          held_.push_back(shared);
          held = true;
        }
        box->calls.push_back(shared.get());
        box->bytes += shared->size();
        if (accepted) accepted->push_back(id);
        if (!reliable) flush(id);
        continue;
      }
    }
    flush(id);  // what was gathered goes first
    if (keep->put_packet(id, shared, transfer)) {
      if (accepted) accepted->push_back(id);
    } else if (result == OK) {
      // ERR_UNAVAILABLE from another target wins over this, whichever comes first.
      result = ERR_DROPPED;
    }
  }
  return result;
}

// Writes one peer's gathered calls as a single frame. A lone call goes out as it is, without an
// outer array; _receive() tells the two apart by whether the first element is itself an array.
void Multiplayer::flush(int peer_id) {
  auto it = outbox_.find(peer_id);
  if (it == outbox_.end() || it->second.calls.empty()) return;
  Outbox& box = it->second;
  auto keep = peer_;
  const std::size_t n = box.calls.size();
  std::shared_ptr<const std::string> out;
  if (n == 1) {
    out = std::move(box.first);
  } else {
    std::string frame;
    frame.reserve(box.bytes + 5);
    // Picks the shortest array header for n: 3 calls give 0x93, 20 give DC 00 14, and counts above
    // 65535 take four length bytes.
    if (n < 16) {
      frame.push_back(static_cast<char>(0x90 | n));
    } else if (n <= 0xFFFF) {
      frame.push_back(static_cast<char>(0xDC));
      frame.push_back(static_cast<char>(n >> 8));
      frame.push_back(static_cast<char>(n & 0xFF));
    } else {
      frame.push_back(static_cast<char>(0xDD));
      for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    for (const std::string* call : box.calls) frame += *call;
    out = std::make_shared<const std::string>(std::move(frame));
  }
  // Comes after the copying, since first may own bytes that calls points to, and before
  // put_packet(), so the box is already empty while the transport runs.
  box.first.reset();
  box.calls.clear();
  box.bytes = 0;
  if (keep) keep->put_packet(peer_id, std::move(out), MultiplayerPeer::TRANSFER_MODE_RELIABLE);
}

void Multiplayer::flush() {
  // Ids are collected first, so a disconnect raised while sending can erase its box without
  // breaking a walk over the map.
  std::vector<int> ids;
  for (const auto& [id, box] : outbox_)
    if (!box.calls.empty()) ids.push_back(id);
  for (int id : ids) flush(id);
  // Must follow the loop, because until then boxes may point into these frames.
  held_.clear();
  if (peer_) peer_->flush_sends();
}

// Copies the admission state when the box is made; admit_peer() updates both places, so that the
// two agree.
Multiplayer::Outbox& Multiplayer::outbox(int peer_id) {
  auto [it, added] = outbox_.try_emplace(peer_id);
  if (added) it->second.admitted = admitted_.count(peer_id) > 0;
  return it->second;
}

void Multiplayer::admit_peer(int peer_id) {
  admitted_.insert(peer_id);
  if (auto it = outbox_.find(peer_id); it != outbox_.end()) it->second.admitted = true;
}

// A server takes one call per frame. A client also takes an array of calls, provided the sender is
// SERVER_ID.
void Multiplayer::_receive(int sender, const std::string& frame) {
  std::size_t cap = is_server() ? MAX_FRAME_TO_SERVER : MAX_FRAME_TO_CLIENT;
  if (frame.size() > cap) return drop(sender, "frame of " + std::to_string(frame.size()) + " bytes is too large");
  // A call is a three-element array; only the server sends gathered calls.
  const unsigned char head = frame.empty() ? 0 : static_cast<unsigned char>(frame[0]);
  const bool gathered_ok = !is_server() && sender == MultiplayerPeer::SERVER_ID;
  const bool array_head = (head & 0xF0) == 0x90 || head == 0xDC || head == 0xDD;
  // Size and first byte are tested before the costlier decoding. 0x93 fits both a single call and
  // three gathered ones, which the test of top[0] settles.
  if (frame.size() < 4 || !(head == 0x93 || (gathered_ok && array_head))) return drop(sender, "undecodable frame");
  Variant top;
  if (!parse_frame(frame, top)) return drop(sender, "undecodable frame");
  if (!top[0].is_array()) return _dispatch(sender, top);
  if (!gathered_ok) return drop(sender, "undecodable frame");
  auto keep = peer_;
  for (const Variant& call : top) {
    if (peer_ != keep) return;  // a call replaced or dropped the link
    _dispatch(sender, call);
  }
}

std::vector<Variant> Multiplayer::decode_frame(const std::string& frame) {
  Variant top;
  if (!parse_frame(frame, top)) return {};
  if (!top[0].is_array()) return {std::move(top)};
  return std::vector<Variant>(top.begin(), top.end());
}

void Multiplayer::_dispatch(int sender, const Variant& call) {
  if (!call.is_array() || call.size() != 3 || !call[0].is_string() || !call[1].is_string() || !call[2].is_array())
    return drop(sender, "undecodable frame");
  const std::string& path = call[0].get_ref<const std::string&>();
  const std::string& method = call[1].get_ref<const std::string&>();
  if (!safe_path(path) || method.empty() || method.size() > MAX_METHOD) return drop(sender, "bad target name");
  Node* node = tree_.get_root()->get_node(path);
  if (!node) return drop(sender, "unknown target " + path);
  const Entry* e = find_entry(node, method);
  if (!e) return drop(sender, "unknown method " + path + "." + method);
  const RpcConfig& cfg = e->config;
  // Authority calls run on clients and come from the server. Other modes run on the server, and on
  // a client just when runs_on_clients is set.
  if (cfg.mode == RPC_MODE_AUTHORITY) {
    if (is_server()) return drop(sender, path + "." + method + " runs on clients only");
    if (sender != MultiplayerPeer::SERVER_ID) return drop(sender, path + "." + method + " is accepted from the server only");
  } else if (!is_server() && !cfg.runs_on_clients) {
    return drop(sender, path + "." + method + " runs on the server only");
  }
  if (admission_required_ && is_server() && !cfg.before_admission && !admitted_.count(sender))
    return drop(sender, path + "." + method + " before the peer was admitted");
  if (!check_args(cfg.args, call[2])) return drop(sender, "wrong arguments for " + path + "." + method);

  // The copy keeps the function alive during its own call. e and cfg may dangle afterwards, so
  // nothing below may use them.
  Handler handler = e->handler;  // the handler may unregister itself
  // Saved and restored rather than reset, so a dispatch nested in a handler leaves the outer
  // call's sender in place.
  int previous = remote_sender_;
  remote_sender_ = sender;
  // Exceptions stop here, so that remote_sender_ is restored and the remaining calls of a gathered
  // frame still run.
  try {
    handler(call[2]);
  } catch (const std::exception& ex) {
    warn("Multiplayer: " + path + "." + method + " failed: " + ex.what());
  } catch (...) {
    warn("Multiplayer: " + path + "." + method + " failed");
  }
  remote_sender_ = previous;
}

// insert().second is true for a sender's first drop, so a flood of bad frames costs one log line
// while the count goes on. A disconnect resets both.
void Multiplayer::drop(int sender, const std::string& why) {
  ++dropped_[sender];
  if (logged_peers_.insert(sender).second)
    warn("Multiplayer: dropped a message from peer " + std::to_string(sender) + ": " + why +
         " (further drops from this peer are not logged)");
}

int Multiplayer::get_dropped_count(int peer_id) const {
  auto it = dropped_.find(peer_id);
  return it == dropped_.end() ? 0 : it->second;
}

void Multiplayer::warn(const std::string& text) {
  if (log_message.has_connections()) log_message.emit(text);
  else tree_.os().push_warning(text);
}

void Multiplayer::poll() {
  auto keep = peer_;  // a handler may replace or drop the peer meanwhile
  if (keep) keep->poll();
  // Removes the entries of freed nodes, then nodes left without methods. It runs after the peer's
  // poll, when the handlers called from there have returned.
  for (auto it = registry_.begin(); it != registry_.end();) {
    std::erase_if(it->second, [](const auto& kv) { return !kv.second.node; });
    if (it->second.empty()) it = registry_.erase(it);
    else ++it;
  }
}

}  // namespace vz
