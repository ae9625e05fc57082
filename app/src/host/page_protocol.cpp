#include "host/page_protocol.h"

#include "base/strict_json.h"

namespace host::protocol {

std::optional<Call> parse_call(const std::string& text) {
  // Arrays and objects past the limit are dropped as they are read (the
  // reader keeps its own stack), so no copy of the message recurses deeper.
  auto read = pelmoran::read_json(text, pelmoran::JsonReading{std::nullopt, kMaxNesting});
  if (!read || !read->value.is_object()) return std::nullopt;
  const bool too_deep = read->too_deep;
  Json& msg = read->value;
  auto t = msg.find("t");
  auto id = msg.find("id");
  auto cmd = msg.find("cmd");
  if (t == msg.end() || *t != "invoke") return std::nullopt;
  if (id == msg.end() || !id->is_number()) return std::nullopt;
  if (cmd == msg.end() || !cmd->is_string()) return std::nullopt;
  Call call;
  call.id = id->get<double>();
  call.cmd = cmd->get<std::string>();
  if (too_deep) {
    call.error = kTooDeep;
    return call;
  }
  auto args = msg.find("args");
  if (args != msg.end()) call.args = std::move(*args);
  return call;
}

static Json id_json(double id) {
  // Ids are small whole numbers; keep them integral in the text.
  if (id >= 0 && id <= 9007199254740991.0 && id == static_cast<double>(static_cast<uint64_t>(id))) {
    return Json(static_cast<uint64_t>(id));
  }
  return Json(id);
}

Json answer_ok(double id, const Json& value) {
  return Json{{"t", "answer"}, {"id", id_json(id)}, {"ok", true}, {"value", value}};
}

Json answer_error(double id, const std::string& error) {
  return Json{{"t", "answer"}, {"id", id_json(id)}, {"ok", false}, {"error", error}};
}

Json event(const std::string& name, const Json& payload) {
  return Json{{"t", "event"}, {"event", name}, {"payload", payload}};
}

Json to_json(Point p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json to_json(Size s) { return Json{{"width", s.width}, {"height", s.height}}; }
Json to_json(const Monitor& m) {
  return Json{{"name", m.name}, {"position", to_json(m.position)}, {"size", to_json(m.size)},
              {"scaleFactor", m.scale_factor}};
}

}  // namespace host::protocol
