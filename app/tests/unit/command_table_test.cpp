// The program's command table as the router serves it: every name, its mode
// and its arguments, read from command_table() itself.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/router.h"

namespace {

using pelmoran::ArgSpec;
using pelmoran::Mode;

// One expected entry: a command name, its mode, and its arguments in the order the router declares
// them.
struct Row {
  const char* name;
  Mode mode;
  std::vector<ArgSpec> args;
};

// The third ArgSpec field is the optional flag. req sets it false and opt sets it true, and
// describe shows it as a trailing "?".
ArgSpec req(const char* key, const char* type) { return {key, type, false}; }
ArgSpec opt(const char* key, const char* type) { return {key, type, true}; }

// The type names are compared as text through describe, so a change in wording counts as a
// difference.
const char* kNumber = "number";
const char* kUnsigned = "unsigned integer";
const char* kString = "string";
const char* kBoolean = "boolean";

// rect gives the required keys x, y, w and h in that order. The rows use number for bounds, pop
// and note geometry, and unsigned integer for ocr_region.
std::vector<ArgSpec> rect(const char* type) { return {req("x", type), req("y", type), req("w", type), req("h", type)}; }

// The fold expression appends each later vector to the copy taken by value, in argument order. For
// example, join({view}, rect(kNumber)) gives view, x, y, w, h.
template <class... A>
std::vector<ArgSpec> join(std::vector<ArgSpec> first, A... rest) {
  (first.insert(first.end(), rest.begin(), rest.end()), ...);
  return first;
}

// The rows are looked up by name, so their order here does not matter. Only their names, modes,
// argument lists and the count of 55 do.
const Row kRows[] = {
    {"log_js", Mode::task, {req("level", kString), req("msg", kString)}},
    {"open_log", Mode::task, {}},
    {"set_lang", Mode::task, {req("lang", kString)}},
    {"get_autostart", Mode::task, {}},
    {"set_autostart", Mode::task, {req("enabled", kBoolean)}},
    {"quit_app", Mode::task, {}},
    {"set_bounds", Mode::task, rect(kNumber)},
    {"set_hot", Mode::sync, {req("rects", "array")}},
    {"drag_begin", Mode::sync, {}},
    {"drag_step", Mode::sync, {}},
    {"drag_end", Mode::sync, {}},
    {"cursor_local", Mode::sync, {}},
    {"set_fs_hide", Mode::task, {req("on", kBoolean)}},
    {"open_pop", Mode::task, join({req("view", kString)}, rect(kNumber))},
    {"pop_view", Mode::task, {}},
    {"web_search", Mode::task, {req("q", kString)}},
    {"get_volume", Mode::task, {}},
    {"set_volume", Mode::task, {req("level", kNumber)}},
    {"set_mute", Mode::task, {req("muted", kBoolean)}},
    {"get_mic_mute", Mode::task, {}},
    {"set_mic_mute", Mode::task, {req("muted", kBoolean)}},
    {"audio_outputs", Mode::task, {}},
    {"set_output", Mode::task, {req("id", kString)}},
    {"app_volumes", Mode::task, {}},
    {"set_app_volume", Mode::task, {req("pid", kUnsigned), opt("level", kNumber), opt("muted", kBoolean)}},
    {"get_brightness", Mode::task, {}},
    {"set_brightness", Mode::task, {req("level", kUnsigned)}},
    {"sys_stats", Mode::task, {}},
    {"get_cam_blocked", Mode::task, {}},
    {"set_cam_blocked", Mode::task, {req("blocked", kBoolean)}},
    {"get_media", Mode::task, {}},
    {"media_cmd", Mode::task, {req("cmd", kString)}},
    {"take_screenshot", Mode::task, {opt("mode", kString)}},
    {"shot_mode", Mode::task, {}},
    {"get_shot", Mode::task, {}},
    {"copy_image", Mode::task, {req("dataUrl", kString)}},
    {"save_image", Mode::task, {req("dataUrl", kString)}},
    {"open_shots_folder", Mode::task, {}},
    {"ocr_region", Mode::task, rect(kUnsigned)},
    {"copy_text", Mode::task, {req("text", kString)}},
    {"clip_list", Mode::task, {}},
    {"clip_delete", Mode::task, {req("id", kUnsigned)}},
    {"clip_clear", Mode::task, {}},
    {"clip_paste", Mode::task, {req("id", kUnsigned)}},
    {"note_new", Mode::task, {opt("x", kNumber), opt("y", kNumber)}},
    {"note_open", Mode::task, {req("id", kString)}},
    {"note_close", Mode::task, {req("id", kString)}},
    {"note_delete", Mode::task, {req("id", kString)}},
    {"note_read", Mode::task, {req("id", kString)}},
    {"note_write", Mode::task, {req("id", kString), req("text", kString)}},
    {"note_geom", Mode::task, join({req("id", kString)}, rect(kNumber))},
    {"notes_list", Mode::task, {}},
    {"open_notes_folder", Mode::task, {}},
    {"voice_toggle", Mode::task, {}},
    {"voice_level", Mode::sync, {}},
};

// Each argument becomes "key:type " with "?" before the space when it is optional, and an empty
// list gives "". A missing, extra or reordered argument, or a changed flag, therefore shows up as
// a string difference.
std::string describe(const std::vector<ArgSpec>& args) {
  std::string out;
  for (const auto& a : args) out += a.key + ":" + a.type + (a.optional ? "?" : "") + " ";
  return out;
}

}  // namespace

// The map catches duplicate names. With no duplicates, 55 entries in the table and all 55 distinct
// row names found, the table can serve no command beyond the rows.
TEST(CommandTable, EveryCommandWithItsModeAndArguments) {
  const auto& table = pelmoran::command_table();
  std::map<std::string, const pelmoran::CommandSpec*> served;
  for (const auto& spec : table) {
    EXPECT_TRUE(served.emplace(spec.name, &spec).second) << "twice: " << spec.name;
  }
  EXPECT_EQ(table.size(), 55u);
  EXPECT_EQ(std::size(kRows), 55u);

  std::set<std::string> sync;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    auto it = served.find(row.name);
    ASSERT_NE(it, served.end()) << "not served";
    EXPECT_EQ(it->second->mode, row.mode);
    EXPECT_EQ(describe(it->second->args), describe(row.args));
    // The sync set is collected from the served modes, so the final check lists in one place
    // exactly the six commands that are not tasks.
    if (it->second->mode == Mode::sync) sync.insert(row.name);
  }
  EXPECT_EQ(sync, (std::set<std::string>{"cursor_local", "drag_begin", "drag_end", "drag_step", "set_hot",
                                         "voice_level"}));
}
