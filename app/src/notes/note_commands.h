#pragma once
#include <string>
#include <vector>

#include "core/command.h"

namespace pelmoran {

// A note's title and preview in the notes list: its first two lines that are
// not blank, trimmed and cut to 40 and 60 characters ("Boş not" without any).
struct NoteHeading {
  std::string title;
  std::string preview;
};
NoteHeading note_heading(const std::string& text);

// note_new, note_open, note_close, note_delete, note_read, note_write,
// note_geom, notes_list, open_notes_folder.
std::vector<CommandSpec> note_commands();

}  // namespace pelmoran
