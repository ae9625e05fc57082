#pragma once
// What a folder listing counts as a file.
#include <windows.h>

namespace platform::win32 {

// Everything but folders and devices. Reparse points count: cloud
// placeholders (files on demand in a synced Documents folder) carry one, and
// opening the file follows it.
inline bool listed_as_file(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace platform::win32
