#pragma once
#include <filesystem>
#include <string>

#include "host/result.h"

namespace platform {

// Starting other programs for the user, and the wastebasket. Nothing goes
// through a command shell.
class Shell {
 public:
  virtual ~Shell() = default;
  // Shows a text file in the system's plain text editor (Notepad on Windows,
  // by its full path in the system folder). Does not wait for it and does not
  // check that the file exists.
  virtual host::Status open_text_file(const std::filesystem::path& file) = 0;
  // Opens an address (http or https) in the default browser.
  virtual host::Status open_url(const std::string& url) = 0;
  // Shows a folder in the file manager (Explorer, by its full path, on
  // Windows; the desktop's own file manager on Linux).
  virtual host::Status open_folder(const std::filesystem::path& folder) = 0;
  // Moves a file to the desktop's wastebasket, where the user can bring it
  // back (the Recycle Bin on Windows, the desktop's trash on Linux); deletes
  // it outright only where its place has no wastebasket. A file that does not
  // exist counts as moved.
  virtual host::Status move_to_trash(const std::filesystem::path& file) = 0;
};

}  // namespace platform
