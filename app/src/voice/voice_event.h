#pragma once
// The dictation's stages as the pages hear them: "quab://voice" with a
// VoiceEvent, written compactly with its keys in alphabetical order.
#include <cstdint>
#include <optional>
#include <string>

#include "host/json.h"

namespace host {
class App;
}

namespace pelmoran {

struct VoiceEvent {
  std::string state;  // busy, rec, dl, ready, empty, done, error
  std::optional<uint64_t> mb;       // dl only
  std::optional<std::string> text;  // done and error only

  static VoiceEvent busy() { return {"busy", {}, {}}; }
  static VoiceEvent rec() { return {"rec", {}, {}}; }
  static VoiceEvent ready() { return {"ready", {}, {}}; }
  static VoiceEvent empty() { return {"empty", {}, {}}; }
  static VoiceEvent dl(uint64_t bytes) { return {"dl", bytes / 1'000'000, {}}; }
  static VoiceEvent done(std::string text) { return {"done", {}, std::move(text)}; }
  static VoiceEvent error(std::string text) { return {"error", {}, std::move(text)}; }

  // {"mb":12,"state":"dl","total":190}, {"state":"done","text":"..."}
  host::Json to_json() const;
};

// The model's size as every "dl" event gives it, in megabytes.
inline constexpr uint64_t kModelTotalMb = 190;

// Emits "quab://voice" to every page; a failure to emit is ignored.
void emit_voice(host::App& app, const VoiceEvent& event);

}  // namespace pelmoran
