#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/app.h"

namespace pelmoran {

// Where a note window goes. `scale` is the chosen monitor's scale factor, none
// when no monitor was chosen (the position then stays as stored).
struct NotePlacement {
  double x = 0;
  double y = 0;
  std::optional<double> scale;
};

// Keeps a note of width `w` (at least 160 already) and stored height `h` on a
// monitor: the first holding (x, y), else the first whose columns hold x, else
// the primary one; 8 px from its sides and top, 56 px from its bottom.
NotePlacement place_note(double x, double y, double w, double h, const std::vector<host::Monitor>& monitors,
                         const std::optional<host::Monitor>& primary);

// Shows and focuses the note's window when it exists; otherwise marks the note
// open and builds its window from the stored geometry. A failed build is
// logged and its error returned.
host::Status open_note_window(host::App& app, const std::string& id, bool focus);

}  // namespace pelmoran
