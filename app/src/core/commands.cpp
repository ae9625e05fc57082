/*
 * Gathers every subsystem's declared commands into one table, built on the first call and kept for
 * the life of the process. The router looks a page call up in it by name.
 */
#include "clip/clip_commands.h"
#include "controls/camera.h"
#include "controls/sys_stats.h"
#include "core/app_commands.h"
#include "mascot/mascot.h"
#include "mascot/pop_window.h"
#include "core/router.h"
#include "log/log_commands.h"
#include "notes/note_commands.h"
#include "shot/capture.h"
#include "shot/shot_commands.h"
#include "controls/media.h"
#include "controls/audio.h"
#include "controls/audio_devices.h"
#include "controls/brightness.h"
#include "voice/dictation.h"

namespace pelmoran {

const std::vector<CommandSpec>& command_table() {
  // A function-local static is initialised once, even when the first calls come from several
  // threads, so the table is built only a single time.
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> t;
    for (auto* group : {log_commands, app_commands, mascot_commands, pop_commands, clip_commands, note_commands,
                        media_commands, capture_commands, shot_commands, audio_commands, audio_device_commands,
                        brightness_commands, sys_stats_commands, camera_commands,
                        voice_commands}) {
      // Commands are appended group by group, so table order follows this list. For a repeated
      // name, the first-match search in dispatch_command takes the earlier group's command.
      for (auto& c : group()) t.push_back(std::move(c));
    }
    return t;
  }();
  return table;
}

}  // namespace pelmoran
