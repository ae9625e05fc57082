#pragma once
// The messages between a page and the host, the same for every backend.
//
// Page to host, one JSON text per message:
//   {"t":"invoke","id":7,"cmd":"set_hot","args":{...}}
// "args" may be missing or null. Names beginning with "host:" are the
// framework's own operations (events, the page's window, the monitors); every
// other name is a program command and goes to the command router.
//
// Host to page (on a backend whose page messages have replies, an answer is
// the reply to the message of its call):
//   {"t":"answer","id":7,"ok":true,"value":...}
//   {"t":"answer","id":7,"ok":false,"error":"text"}
//   {"t":"event","event":"quab://hover","payload":...}
// Notifications about the page's own window are events sent to that window
// only: "window://moved" {x,y}, "window://resized" {width,height},
// "window://focus" true/false (physical pixels).
#include <optional>
#include <string>

#include "host/geometry.h"
#include "host/json.h"

namespace host::protocol {

inline constexpr const char* kHostPrefix = "host:";
// How deep arrays and objects may lie inside one another in a page message,
// the message itself counted (the pages' own calls go 4 deep).
inline constexpr int kMaxNesting = 16;
inline constexpr const char* kTooDeep = "invalid message: nested deeper than 16 levels";

struct Call {
  double id = 0;
  std::string cmd;
  Json args;
  // Set when the call cannot be run (kTooDeep, its args dropped): it is
  // answered with this error.
  std::optional<std::string> error;
};

// Nullopt for anything that is not a well-formed call.
std::optional<Call> parse_call(const std::string& text);

Json answer_ok(double id, const Json& value);
Json answer_error(double id, const std::string& error);
Json event(const std::string& name, const Json& payload);

Json to_json(Point p);
Json to_json(Size s);
Json to_json(const Monitor& m);

}  // namespace host::protocol
