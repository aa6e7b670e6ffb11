#pragma once
// The tree's remote calls over its active transport peer. A call names its
// target by node path from the root ("NetworkManager", "Server") and a method
// that the receiving side registered with who may call it, how it travels and
// its argument signature. A call that breaks any of that (wrong sender, wrong
// arguments, unknown target or method, oversize or undecodable frame) is
// dropped and logged once per peer; nothing here throws.
//
// On the wire a call is the MessagePack array [path, method, [arguments...]];
// binary arguments travel as MessagePack bin. A client sends each call as its
// own binary frame. The server gathers the reliable calls it makes to a peer
// during a frame and sends them at the end of the frame as one frame, the
// MessagePack array of those calls in order ([[path, method, args], ...]);
// a lone call goes as itself. Unreliable calls go at once, after whatever
// was gathered for that peer, so the order of calls is kept.
//
// The active peer is polled once a frame with the tree; its events are passed
// on through this object's signals, so listeners subscribe once and survive a
// change of peer.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/net/multiplayer_peer.h"

namespace vz {

class Multiplayer : public TreeExtension {
 public:
  // Who may call a method, and where it runs.
  enum RpcMode {
    RPC_MODE_AUTHORITY,  // only the server (peer 1) may call it; runs on clients
    RPC_MODE_ANY_PEER,   // clients call it on the server (and see runs_on_clients)
  };
  enum ArgType { ARG_ANY, ARG_BOOL, ARG_INT, ARG_NUMBER, ARG_STRING, ARG_ARRAY, ARG_DICTIONARY, ARG_VECTOR3, ARG_BINARY };
  // Return codes of the send calls.
  enum Error { OK = 0, ERR_UNCONFIGURED = 3, ERR_UNAVAILABLE = 2, ERR_INVALID_PARAMETER = 31, ERR_DROPPED = 1 };

  struct RpcConfig {
    RpcMode mode = RPC_MODE_AUTHORITY;
    MultiplayerPeer::TransferMode transfer = MultiplayerPeer::TRANSFER_MODE_RELIABLE;
    std::vector<ArgType> args;
    // For RPC_MODE_ANY_PEER: a client also runs it when the server sends it.
    bool runs_on_clients = false;
    // Goes to, and is taken from, a peer the server has not admitted yet
    // (the authentication exchange); see set_admission_required.
    bool before_admission = false;
  };
  // `args` is the JSON array of arguments, already checked against the signature.
  using Handler = std::function<void(const Variant& args)>;

  // Peer ids for rpc(): every peer.
  static constexpr int TARGET_ALL = 0;
  static constexpr std::size_t MAX_PATH = 256;
  static constexpr std::size_t MAX_METHOD = 64;
  static constexpr int MAX_DEPTH = 16;

  explicit Multiplayer(SceneTree& tree);
  ~Multiplayer() override;

  void set_multiplayer_peer(std::shared_ptr<MultiplayerPeer> peer);
  const std::shared_ptr<MultiplayerPeer>& get_multiplayer_peer() const { return peer_; }
  bool has_multiplayer_peer() const { return peer_ != nullptr; }
  // 1 on a server, the given id on a connected client, 0 without a peer.
  int get_unique_id() const;
  bool is_server() const;
  std::vector<int> get_peers() const;
  // The peer whose call is running; 0 outside a remote call.
  int get_remote_sender_id() const { return remote_sender_; }

  // Registers `method` on `node` (found by its path from the root when calls arrive).
  void register_rpc(Node* node, const std::string& method, RpcConfig config, Handler handler);
  void unregister_rpc(Node* node, const std::string& method);

  // Calls `method` of the node at `path` on one peer, on every peer
  // (TARGET_ALL), or on every peer except -peer_id when peer_id is negative.
  // The call's delivery and signature come from the same method registered
  // locally (reliable and unchecked when there is none). Never runs locally.
  int rpc(int peer_id, const std::string& path, const std::string& method, const Variant& args);
  // The same call, encoded once, to each of `peers`; those whose transport
  // took it are added to `accepted`.
  int rpc(const std::vector<int>& peers, const std::string& path, const std::string& method, const Variant& args,
          std::vector<int>* accepted = nullptr);

  // A server that admits its peers: until admit_peer, a peer is sent only
  // the calls registered before_admission (broadcasts pass it by), and only
  // its calls registered so are run. Off by default.
  void set_admission_required(bool required) { admission_required_ = required; }
  bool is_admission_required() const { return admission_required_; }
  void admit_peer(int peer_id);
  bool is_admitted(int peer_id) const { return !admission_required_ || admitted_.count(peer_id) > 0; }

  // Routes one frame as if it came from `sender` (the peer's packet handler).
  void _receive(int sender, const std::string& frame);
  void poll() override;
  void frame_end() override { flush(); }
  // Sends what was gathered for every peer, or for one; call before closing
  // a peer's link so its last calls go out first.
  void flush();
  void flush(int peer_id);

  // The calls in one received frame: the call itself, or each call of a
  // gathered frame. Empty when the frame is not one of those.
  static std::vector<Variant> decode_frame(const std::string& frame);

  // Transport events of the active peer.
  Signal<int> peer_connected;
  Signal<int> peer_disconnected;
  Signal<> connected_to_server;
  Signal<> connection_failed;
  Signal<> server_disconnected;
  // Warnings about dropped messages and transport trouble, for the game's logger.
  Signal<const std::string&> log_message;

  // Messages dropped from each peer so far (tests and operators).
  int get_dropped_count(int peer_id) const;

  // Encodes one call; empty when it cannot be encoded.
  static std::string encode_call(const std::string& path, const std::string& method, const Variant& args);
  static bool check_args(const std::vector<ArgType>& types, const Variant& args);

 private:
  struct Entry {
    NodeRef<Node> node;
    RpcConfig config;
    Handler handler;
  };
  const Entry* find_entry(Node* node, const std::string& method) const;
  void _dispatch(int sender, const Variant& call);
  void drop(int sender, const std::string& why);
  void warn(const std::string& text);

  SceneTree& tree_;
  std::shared_ptr<MultiplayerPeer> peer_;
  std::vector<Connection> peer_connections_;
  std::map<const Node*, std::map<std::string, Entry>> registry_;
  std::set<int> logged_peers_;
  std::map<int, int> dropped_;
  bool admission_required_ = false;
  std::unordered_set<int> admitted_;
  int remote_sender_ = 0;
  struct Outbox {
    // The first call is shared with the transport when it goes alone; the
    // rest point into held_, so a call to hundreds of peers is not counted
    // hundreds of times.
    std::shared_ptr<const std::string> first;
    std::vector<const std::string*> calls;
    std::size_t bytes = 0;
    bool admitted = false;  // mirrors admitted_, read once per target
  };
  // Kept per peer between frames (emptied, not erased) so a crowded server
  // does not allocate a box per peer per frame.
  std::unordered_map<int, Outbox> outbox_;
  std::vector<std::shared_ptr<const std::string>> held_;  // until the next flush of all
  Outbox& outbox(int peer_id);
  int send_call(const std::vector<int>& targets, bool targets_live, const std::string& path,
                const std::string& method, const Variant& args, std::vector<int>* accepted);
};

}  // namespace vz
