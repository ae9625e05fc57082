/*
 * Names and orders the mixer's entries. app_display_name falls back step by step from the
 * session's own name to the image file's stem to the process id, and sort_app_volumes orders a
 * keyed copy of the list before moving the entries back.
 */
#include "controls/app_names.h"

#include <algorithm>

#include "base/unicode_case.h"
#include "base/utf8.h"

namespace pelmoran {

std::string image_stem(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // ".profile" stays whole, and a name without a dot is returned as is.
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string app_display_name(uint32_t pid, const platform::SessionOwner& owner) {
  if (pid == 0) return "Sistem sesleri";
  if (owner.app_name) {
    std::string given = trim_white_space(*owner.app_name);
    if (!given.empty()) return given;
  }
  if (owner.image) {
    std::string stem = image_stem(*owner.image);
    if (!stem.empty()) return upper_case_first(stem);
  }
  return "Uygulama " + std::to_string(pid);
}

void sort_app_volumes(std::vector<AppVolume>& list) {
  std::vector<std::pair<std::string, AppVolume>> keyed;
  keyed.reserve(list.size());
  // Each key is lower-cased once, not on every comparison; the entries are moved out and back in.
  for (auto& entry : list) keyed.emplace_back(lower_case(entry.name), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const bool a_system = a.second.pid == 0, b_system = b.second.pid == 0;
    // A system entry sorts after any other; two system entries compare equal, so stable_sort keeps
    // their order.
    if (a_system != b_system) return b_system;
    if (a_system) return false;
    return a.first < b.first;
  });
  list.clear();
  for (auto& [key, entry] : keyed) list.push_back(std::move(entry));
}

}  // namespace pelmoran
