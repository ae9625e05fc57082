#pragma once
// How the mixer names and orders the applications that play sound.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace pelmoran {

// The file name of an image path without its last extension: "C:\x\a.b.exe"
// gives "a.b"; a name whose only dot is its first character stays whole.
std::string image_stem(std::string_view path);

// "Sistem sesleri" for process 0; else the name the application gave itself;
// else the image's stem with its first character upper-cased; else
// "Uygulama " and the process id.
std::string app_display_name(uint32_t pid, const platform::SessionOwner& owner);

struct AppVolume {
  uint32_t pid = 0;
  std::string name;
  float level = 1.0f;
  bool muted = false;
};

// Applications by their lower-cased names (byte order of the UTF-8 text), the
// system sounds (process 0) last; equal entries keep their order.
void sort_app_volumes(std::vector<AppVolume>& list);

}  // namespace pelmoran
