// Remote-call frames from a peer: the frame parser (a call, or a gathered
// frame of calls) and the signature checks every handler relies on.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/net/multiplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  using M = vz::Multiplayer;
  for (const vz::Variant& call : M::decode_frame(frame)) {
    if (!call.is_array() || call.size() != 3 || !call[2].is_array()) continue;
    for (auto t : {M::ARG_BOOL, M::ARG_INT, M::ARG_NUMBER, M::ARG_STRING, M::ARG_ARRAY, M::ARG_DICTIONARY,
                   M::ARG_VECTOR3, M::ARG_BINARY})
      M::check_args({t, M::ARG_ANY}, call[2]);
    // What a handler may do with a checked call: dump it into a log line.
    (void)call.dump(-1, ' ', false, vz::Variant::error_handler_t::replace);
  }
  return 0;
}
