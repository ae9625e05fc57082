/*
 * Builds and reads XDG autostart desktop entries on Linux. autostart_entry produces the whole
 * entry, with the name flattened to one line and the executable passed through
 * quote_exec_argument, whose Exec quoting is followed by the string-value escapes. set_autostart
 * writes that entry beside its target and renames it into place, or deletes it to switch autostart
 * off. autostart_enabled looks only at the [Desktop Entry] group for Hidden or the GNOME flag, and
 * current_executable supplies the path for the Exec line.
 */
#include "platform/linux/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::linux_desktop {

namespace {

// Escapes of a desktop entry's string values, applied after the Exec quoting.
std::string escape_string_value(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Line breaks become spaces, since a line feed inside the value would end the Name line early.
std::string single_line(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// Strips spaces, tabs and carriage returns at both ends; an all-blank line becomes empty.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string quote_exec_argument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // Inside double quotes these four characters take a backslash; a$b becomes "a\$b", and
    // escape_string_value then doubles that backslash to "a\\$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a lone % would start a field code
  }
  quoted += '"';
  return escape_string_value(quoted);
}

std::string autostart_entry(const std::string& name, const std::filesystem::path& executable) {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << single_line(name) << "\n"
      << "Exec=" << quote_exec_argument(executable.string()) << "\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  return out.str();
}

host::Result<bool> autostart_enabled(const std::filesystem::path& entry) {
  std::ifstream in(entry);
  if (!in) {
    // A missing entry means autostart is off; one that exists but cannot be opened is an error.
    if (!std::filesystem::exists(entry)) return false;
    return host::fail("cannot read " + entry.string());
  }
  bool in_main_group = false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    // Each group header switches whether the following keys count, so keys in any other group are
    // skipped.
    if (!line.empty() && line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  // An entry with neither switch-off value counts as enabled, including one with no [Desktop
  // Entry] group at all.
  return true;
}

host::Status set_autostart(const std::filesystem::path& entry, const std::string& name,
                           const std::filesystem::path& executable, bool enabled) {
  std::error_code ec;
  if (!enabled) {
    // Removing a file that does not exist sets no error, so switching off an absent entry
    // succeeds.
    std::filesystem::remove(entry, ec);
    if (ec) return host::fail("cannot remove " + entry.string() + ": " + ec.message());
    return {};
  }
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) return host::fail("cannot create " + entry.parent_path().string() + ": " + ec.message());
  // Written beside and renamed: the session never reads half an entry.
  const auto temp = entry.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << autostart_entry(name, executable);
    // The stream closes at the end of this block, so the rename below moves a complete file.
    if (!out.flush()) return host::fail("cannot write " + temp);
  }
  std::filesystem::rename(temp, entry, ec);
  if (ec) {
    // The temporary file is removed so a failed rename leaves nothing behind, and the old entry
    // stays as it was.
    std::filesystem::remove(temp, ec);
    return host::fail("cannot write " + entry.string());
  }
  return {};
}

host::Result<std::filesystem::path> current_executable() {
  std::error_code ec;
  // /proc/self/exe is a link to the running executable, so reading it gives that executable's
  // path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return host::fail("cannot find the running program: " + ec.message());
  return path;
}

}  // namespace platform::linux_desktop
