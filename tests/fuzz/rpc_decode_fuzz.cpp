// Remote-call frames from a peer: the frame parser (a call, or a gathered
// frame of calls) and the signature checks every handler relies on. The
// parser must agree with the general MessagePack reader on every frame:
// the same calls, value types included, or none when that reader (with the
// same limits on nesting and text) refuses the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/net/multiplayer.h"

namespace {

using vz::Variant;

// The general reader's tree, stopped past the parser's nesting limit (the
// reader recurses once per level).
struct Bounded : nlohmann::detail::json_sax_dom_parser<Variant> {
  explicit Bounded(Variant& out) : json_sax_dom_parser(out, false) {}
  int depth = 0;
  bool start_object(std::size_t n) { return ++depth <= vz::Multiplayer::MAX_DEPTH && json_sax_dom_parser::start_object(n); }
  bool end_object() { return --depth >= 0 && json_sax_dom_parser::end_object(); }
  bool start_array(std::size_t n) { return ++depth <= vz::Multiplayer::MAX_DEPTH && json_sax_dom_parser::start_array(n); }
  bool end_array() { return --depth >= 0 && json_sax_dom_parser::end_array(); }
};

// The frame as the general reader sees it, with the parser's limits.
std::vector<Variant> reference(const std::string& frame) {
  Variant top;
  try {
    Bounded sax(top);
    if (!Variant::sax_parse(frame.begin(), frame.end(), &sax, nlohmann::detail::input_format_t::msgpack, true) ||
        sax.is_errored())
      return {};
    (void)top.dump();  // throws on text that is not UTF-8, keys included
  } catch (...) {
    return {};
  }
  if (!top.is_array() || top.empty()) return {};
  if (!top[0].is_array()) return {top};
  return std::vector<Variant>(top.begin(), top.end());
}

bool same(const Variant& a, const Variant& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Variant::value_t::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Variant::value_t::binary: {
      const auto& x = a.get_binary();
      const auto& y = b.get_binary();
      return x == y && x.has_subtype() == y.has_subtype() && (!x.has_subtype() || x.subtype() == y.subtype());
    }
    case Variant::value_t::array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
      return true;
    case Variant::value_t::object: {
      if (a.size() != b.size()) return false;
      auto i = a.begin();
      auto j = b.begin();
      for (; i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !same(i.value(), j.value())) return false;
      return true;
    }
    default: return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  using M = vz::Multiplayer;
  const std::vector<Variant> calls = M::decode_frame(frame);
  const std::vector<Variant> expected = reference(frame);
  if (calls.size() != expected.size()) std::abort();
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (!same(calls[i], expected[i])) std::abort();
  for (const Variant& call : calls) {
    if (!call.is_array() || call.size() != 3 || !call[2].is_array()) continue;
    for (auto t : {M::ARG_BOOL, M::ARG_INT, M::ARG_NUMBER, M::ARG_STRING, M::ARG_ARRAY, M::ARG_DICTIONARY,
                   M::ARG_VECTOR3, M::ARG_BINARY})
      M::check_args({t, M::ARG_ANY}, call[2]);
    // What a handler may do with a checked call: dump it into a log line.
    (void)call.dump(-1, ' ', false, Variant::error_handler_t::replace);
  }
  return 0;
}
