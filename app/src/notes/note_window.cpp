/*
 * Opens note windows and keeps their stored positions on a screen. open_note_window reuses an
 * existing window. Otherwise it reads the note's geometry from NOTES_STORE, marks the note open,
 * and asks place_note to pick a monitor from the main window's list and clamp the position into
 * it. It then builds the window there, in physical pixels when a monitor's scale is known. Monitor
 * rectangles are converted to logical units first, so they compare with the stored logical
 * coordinates.
 */
#include "notes/note_window.h"

#include <algorithm>

#include "base/numbers.h"
#include "log/log.h"
#include "notes/store.h"
#include "platform/platform.h"

namespace pelmoran {

namespace {

struct Rect {
  double x, y, w, h;
  double scale;
};

Rect logical(const host::Monitor& m) {
  // A scale that is zero or negative counts as 1.
  const double s = m.scale_factor > 0 ? m.scale_factor : 1.0;
  // A monitor at physical 3840, 0, sized 2560 by 1440 at scale 2, becomes logical 1920, 0, sized
  // 1280 by 720.
  return {m.position.x / s, m.position.y / s, m.size.width / s, m.size.height / s, s};
}

// The upper bound is raised to the lower one first, so the range is never empty.
double clamp_into(double v, double lo, double hi) { return std::clamp(v, lo, std::max(lo, hi)); }

}  // namespace

NotePlacement place_note(double x, double y, double w, double h, const std::vector<host::Monitor>& monitors,
                         const std::optional<host::Monitor>& primary) {
  std::vector<Rect> rects;
  for (const auto& m : monitors) rects.push_back(logical(m));
  // The intervals are half-open, so a point on a shared edge belongs to the monitor to its right
  // or below it.
  const auto holds_x = [&](const Rect& r) { return r.x <= x && x < r.x + r.w; };
  std::optional<Rect> chosen;
  for (const auto& r : rects) {
    if (holds_x(r) && r.y <= y && y < r.y + r.h) {
      chosen = r;
      break;
    }
  }
  if (!chosen) {
    for (const auto& r : rects) {
      if (holds_x(r)) {
        chosen = r;
        break;
      }
    }
  }
  if (!chosen && primary) chosen = logical(*primary);
  if (!chosen) return {x, y, std::nullopt};
  const Rect& m = *chosen;
  // The height is limited to 96..220 for this clamp only; the window's own height is limited
  // separately by open_note_window.
  const double placed_h = std::clamp(h, 96.0, 220.0);
  // On a primary of logical 0, 0, 1280 by 720, with w = 220 and h = 300, x is clamped into 8..1052
  // and y into 8..444, so a stored point of 2000, 600 lands at 1052, 444.
  return {clamp_into(x, m.x + 8, m.x + m.w - w - 8), clamp_into(y, m.y + 8, m.y + m.h - placed_h - 56), m.scale};
}

host::Status open_note_window(host::App& app, const std::string& id, bool focus) {
  const std::string label = "note-" + id;
  // An existing window is shown and focused whatever focus says, and its open flag is left
  // unchanged.
  if (auto existing = app.get_window(label)) {
    (void)existing->show();
    (void)existing->set_focus();
    return {};
  }

  double x = 220, y = 220, w = 220, h = 96;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    if (NOTES_STORE.store) {
      auto it = NOTES_STORE.store->map.find(id);
      if (it != NOTES_STORE.store->map.end()) {
        x = it->second.x;
        y = it->second.y;
        // The width is raised to at least 160, matching min_size below.
        w = std::max(it->second.w, 160.0);
        h = it->second.h;
      }
    }
  }
  // Called after the lock is released, since set_note_open takes it itself; a note with no entry
  // gets a default one here.
  set_note_open(app.platform().files, id, true);

  NotePlacement at{x, y, std::nullopt};
  // Without a main window, the stored position is used as logical coordinates.
  if (auto main = app.get_window("main")) {
    auto monitors = main->available_monitors();
    std::optional<host::Monitor> primary;
    if (auto p = main->primary_monitor(); p && *p) primary = **p;
    at = place_note(x, y, w, h, monitors ? *monitors : std::vector<host::Monitor>{}, primary);
  }

  host::WindowOptions o;
  o.label = label;
  o.page = "note.html";
  o.title = "Pelmoran Not";
  o.size = {host::Unit::logical, w, std::clamp(h, 70.0, 460.0)};
  o.min_size = host::Extent{host::Unit::logical, 160, 70};
  // A chosen monitor converts the position with its own scale: the window
  // does not exist yet, so the backend could not know which scale applies.
  if (at.scale) {
    o.position = host::Position{host::Unit::physical, static_cast<double>(round_to_i32(at.x * *at.scale)),
                                static_cast<double>(round_to_i32(at.y * *at.scale))};
  } else {
    o.position = host::Position{host::Unit::logical, at.x, at.y};
  }
  o.resizable = true;
  o.transparent = true;
  o.decorations = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.shadow = false;
  o.visible = true;
  o.focused = focus;
  auto built = app.create_window(o);
  if (!built) {
    write_log("WARN", "not penceresi açılamadı (" + id + "): " + built.error());
    return host::fail(built.error());
  }
  // Focus is also requested after creation, on top of the focused option.
  if (focus) (void)built->set_focus();
  return {};
}

}  // namespace pelmoran
