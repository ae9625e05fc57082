#include "voice/voice_event.h"

#include "host/app.h"

namespace pelmoran {

host::Json VoiceEvent::to_json() const {
  // Inserted in alphabetical order: the object keeps the order it was built in.
  host::Json j = host::Json::object();
  if (mb) j["mb"] = *mb;
  j["state"] = state;
  if (text) j["text"] = *text;
  if (mb) j["total"] = kModelTotalMb;
  return j;
}

void emit_voice(host::App& app, const VoiceEvent& event) {
  app.emit("quab://voice", event.to_json());
}

}  // namespace pelmoran
