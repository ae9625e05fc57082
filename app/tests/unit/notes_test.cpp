/*
 * Unit tests for the notes feature, run against the fake program fixture: note id rules, the exact
 * text of the notes metadata file, and the note commands invoked as a page would call them. The
 * Notes fixture pins the clock's timestamp text, so new ids are predictable. Its helpers inject
 * file-operation failures, count atomic writes and copy the store's map under its lock, so a test
 * can check disk, entries and windows after each call. Most tests call start() first, because
 * before setup there is no store and the commands answer with their "no store" errors.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "notes/note_commands.h"
#include "notes/note_window.h"
#include "notes/store.h"
#include "support/fixture.h"

using host::Json;
using test_support::lines_of;
using test_support::read_file;
using test_support::write_file;

namespace {

// The text the fake clock returns for the id timestamp format; every new note id in these tests is
// this text or this text with a numeric suffix.
constexpr const char* kBase = "20260105-090000";

// Fixture for tests that need the whole program: notes folder and metadata paths, failure
// injection on the fake file layer, and access to the global notes store.
class Notes : public test_support::ProgramTest {
 protected:
  // Registering the answer for this exact format string makes note_new produce kBase as its first
  // id.
  Notes() { clock.local_texts["%Y%m%d-%H%M%S"] = kBase; }

  std::filesystem::path dir() const { return root / "Documents" / "QuabNotes"; }
  std::filesystem::path meta() const { return app_data_dir() / "notes.json"; }
  // A note's file is "not-" + id + ".txt" in the notes folder; notes_list accepts only names of
  // exactly this shape, in lower case.
  std::filesystem::path note(const std::string& id) const { return dir() / ("not-" + id + ".txt"); }
  std::string log() { return read_file(app_data_dir() / "pelmoran.log"); }
  // Makes the fake file operation named op fail with text until heal() clears all failures; the
  // fake layer is read from other threads, so its lock is taken.
  void fail(const std::string& op, const std::string& text) {
    std::lock_guard guard(files.lock);
    files.fail[op] = text;
  }
  void heal() {
    std::lock_guard guard(files.lock);
    files.fail.clear();
  }
  // Counts the recorded "write_atomic <path>" calls, so a test can prove a command did or did not
  // rewrite a file.
  size_t writes_of(const std::filesystem::path& p) {
    std::lock_guard guard(files.lock);
    return std::count(files.calls.begin(), files.calls.end(), "write_atomic " + p.string());
  }
  // Returns a copy of the store's map taken under the store lock, so assertions never read it
  // while a command changes it.
  std::map<std::string, pelmoran::Meta> map() {
    std::lock_guard lock(pelmoran::NOTES_STORE.lock);
    return pelmoran::NOTES_STORE.store->map;
  }
  // Runs the threads started so far (the delayed destroy of a deleted note).
  void run_threads() {
    // The list is moved out and cleared before running, so a thread started by one that runs goes
    // into the fresh list and is not run in this pass.
    auto started = std::move(threads);
    threads.clear();
    for (auto& t : started) t();
  }
};

}  // namespace

// valid_note_id accepts 1 to 64 ASCII letters, digits, '-' and '_'; dots, separators, spaces,
// non-ASCII bytes and an embedded NUL are refused.
TEST(NoteId, OnlyLettersDigitsDashAndUnderscoreUpTo64) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {".", false},
      {"..", false},
      {"/", false},
      {"a/b", false},
      {"a\\b", false},
      {" ", false},
      {"a b", false},
      {"\xC4\xB1", false},  // "ı"
      {std::string("a\0b", 3), false},
      {"a.txt", false},
      {std::string(65, 'a'), false},
      {std::string(64, 'a'), true},
      {"20260105-090000_2", true},
      {"Az09-_", true},
  };
  // The id is streamed after a failure so the failing case can be told apart.
  for (const auto& [id, valid] : cases) EXPECT_EQ(pelmoran::valid_note_id(id), valid) << id;
}

// notes_json_text writes keys in sorted order with two-space indentation, and keeps a fractional
// part on whole numbers (160.0); an empty map becomes exactly "{}".
TEST(NotesJson, ByteExact) {
  EXPECT_EQ(pelmoran::notes_json_text({}), "{}");
  const std::map<std::string, pelmoran::Meta> two{
      {"b", {240.0, -3.25, 220.0, 96.0, true}},
      {"a", {412.5, 1e-7, 160.0, 460.0, false}},
  };
  // "a" comes before "b" although the map was built with "b" first, and 1e-7 is written as 1e-07.
  EXPECT_EQ(pelmoran::notes_json_text(two),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": 412.5,\n"
            "    \"y\": 1e-07,\n"
            "    \"w\": 160.0,\n"
            "    \"h\": 460.0,\n"
            "    \"open\": false\n"
            "  },\n"
            "  \"b\": {\n"
            "    \"x\": 240.0,\n"
            "    \"y\": -3.25,\n"
            "    \"w\": 220.0,\n"
            "    \"h\": 96.0,\n"
            "    \"open\": true\n"
            "  }\n"
            "}");
  // A name is written as a JSON string whatever it holds.
  EXPECT_EQ(pelmoran::notes_json_text({{"q\"\\", {0.1, 0, 0, 0, true}}}).substr(0, 15), "{\n  \"q\\\"\\\\\": {\n");
  // What is written reads back the same.
  auto back = pelmoran::parse_notes_meta(pelmoran::notes_json_text(two));
  // parse_notes_meta returns something that tests false on bad input, so the round trip must
  // succeed before its map is compared.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->map, two);
}

// Ids start at the timestamp and take suffixes _2, _3… when the id is taken by a file or by an
// entry.
TEST_F(Notes, NewNotesTakeTheTimeAndSuffixesOnTheBaseId) {
  ASSERT_TRUE(start());
  // A stray file named after the second id, without an entry, is passed over and kept.
  write_file(note(std::string(kBase) + "_2"), "stray");
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    // The first call sends no position and gets the default 240, 240; the later calls send x = 10
    // and a null y, so y falls back to 240, as checked below.
    auto out = invoke("note_new", i == 0 ? Json::object() : Json{{"x", 10}, {"y", nullptr}});
    ASSERT_TRUE(*out.ok) << out.value;
    ids.push_back(out.value);
  }
  // _2 is skipped because the stray file exists, so the second and third notes get _3 and _4.
  EXPECT_EQ(ids, (std::vector<std::string>{kBase, std::string(kBase) + "_3", std::string(kBase) + "_4"}));
  EXPECT_EQ(read_file(note(std::string(kBase) + "_2")), "stray");
  // A new note's file is created empty.
  EXPECT_EQ(read_file(note(kBase)), "");
  auto m = map();
  // Defaults for a new note: 220 wide, 96 high, marked open.
  EXPECT_EQ(m[kBase], (pelmoran::Meta{240.0, 240.0, 220.0, 96.0, true}));
  EXPECT_EQ(m[ids[1]], (pelmoran::Meta{10.0, 240.0, 220.0, 96.0, true}));
  EXPECT_EQ(m.count(std::string(kBase) + "_2"), 0u);
  // The metadata file on disk holds exactly what the in-memory map serializes to.
  EXPECT_EQ(read_file(meta()), pelmoran::notes_json_text(m));
  // Only the last note is checked for focus; each new note gets its own window labelled "note-" +
  // id.
  auto* w = backend.window("note-" + ids[2]);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->focused);
  EXPECT_EQ(w->options.page, "note.html");
  EXPECT_EQ(w->options.title, "Pelmoran Not");
  EXPECT_TRUE(w->options.transparent && w->options.always_on_top && w->options.skip_taskbar && w->options.resizable);
  EXPECT_FALSE(w->options.decorations || w->options.shadow);
}

// Each step of making a note (the folder, the exclusive file create) can fail; the answer carries
// the OS text and no entry or window is left.
TEST_F(Notes, ANewNoteThatCannotBeMadeSaysSoAndLeavesNothingBehind) {
  // Before setup there is no store.
  EXPECT_EQ(invoke("note_new", Json::object()).value, "not oluşturulamadı");
  ASSERT_TRUE(start());
  // The error is cleared right after the call, so the next op starts from a healthy file layer.
  for (const char* op : {"make_dirs", "create_exclusive"}) {
    SCOPED_TRACE(op);
    fail(op, "Access is denied. (0x80070005)");
    auto out = invoke("note_new", Json::object());
    heal();
    EXPECT_FALSE(*out.ok);
    EXPECT_EQ(out.value, "not oluşturulamadı: Access is denied. (0x80070005)");
    EXPECT_TRUE(map().empty());
    EXPECT_EQ(backend.window(std::string("note-") + kBase), nullptr);
  }
  // A window that cannot be built: the file and the entry stay, marked open.
  backend.failures["create_window"] = "no web view";
  // A failing window build is reported as the bare backend error, while the file and an open entry
  // stay and a warning is logged.
  auto out = invoke("note_new", Json::object());
  EXPECT_EQ(out.value, "no web view");
  EXPECT_TRUE(map()[kBase].open);
  EXPECT_TRUE(std::filesystem::exists(note(kBase)));
  EXPECT_NE(log().find(std::string("[WARN] not penceresi açılamadı (") + kBase + "): no web view"), std::string::npos);
}

// note_write replaces the whole file with the sent text, UTF-8 included, and never adds a metadata
// entry.
TEST_F(Notes, ReadAndWrite) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(*invoke("note_write", {{"id", "a"}, {"text", "line 1\nçay ☕"}}).ok);
  EXPECT_EQ(read_file(note("a")), "line 1\nçay ☕");
  EXPECT_EQ(invoke("note_read", {{"id", "a"}}).value, "line 1\nçay ☕");
  EXPECT_TRUE(map().empty());  // a write touches no entry
  EXPECT_TRUE(*invoke("note_write", {{"id", "a"}, {"text", ""}}).ok);
  EXPECT_EQ(read_file(note("a")), "");

  // Bad ids are refused before anything is touched.
  for (const char* id : {"", ".", "a.b", "a/b", "../x", "a b", "\xC4\xB1"}) {
    SCOPED_TRACE(id);
    // Every command that takes an id checks it first; the extra fields let each command get past
    // its own argument parsing.
    for (const char* cmd : {"note_write", "note_read", "note_open", "note_close", "note_delete", "note_geom"}) {
      auto out = invoke(cmd, {{"id", id}, {"text", "x"}, {"x", 1}, {"y", 1}, {"w", 1}, {"h", 1}});
      EXPECT_FALSE(*out.ok) << cmd;
      EXPECT_EQ(out.value, "geçersiz not") << cmd;
    }
  }
  EXPECT_TRUE(map().empty());
  // Only note "a"'s file exists after all refused calls.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
}

// A note file whose bytes are not UTF-8, or that cannot be read, gives an error answer and is
// never rewritten; a missing file reads as empty text.
TEST_F(Notes, ANoteThatCannotBeReadIsReportedAndKept) {
  ASSERT_TRUE(start());
  write_file(note("bad"), "ok \xFF\xFE bytes");
  write_file(note("locked"), "text");
  EXPECT_EQ(invoke("note_read", {{"id", "bad"}}).value, "not okunamadı: metin UTF-8 değil");
  // A note whose file is gone is an empty one, open for typing.
  auto gone = invoke("note_read", {{"id", "gone"}});
  EXPECT_TRUE(*gone.ok);
  EXPECT_EQ(gone.value, "");
  fail("read", "The process cannot access the file. (0x80070020)");
  auto locked = invoke("note_read", {{"id", "locked"}});
  heal();
  EXPECT_FALSE(*locked.ok);
  EXPECT_EQ(locked.value, "not okunamadı: The process cannot access the file. (0x80070020)");
  // The page never writes it; closing leaves its bytes as they were.
  invoke("note_open", {{"id", "bad"}});
  invoke("note_close", {{"id", "bad"}});
  EXPECT_EQ(read_file(note("bad")), "ok \xFF\xFE bytes");
  EXPECT_EQ(read_file(note("locked")), "text");
}

// fail_halfway makes the atomic write fail after starting; the old text must survive, so the write
// goes through a replace step rather than into the file itself.
TEST_F(Notes, AFailedWriteKeepsTheOldTextAndIsLogged) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(*invoke("note_write", {{"id", "a"}, {"text", "old text"}}).ok);
  {
    std::lock_guard guard(files.lock);
    files.fail_halfway = true;
  }
  auto out = invoke("note_write", {{"id", "a"}, {"text", "new text that never lands"}});
  EXPECT_FALSE(*out.ok);
  EXPECT_EQ(read_file(note("a")), "old text");
  EXPECT_NE(log().find("[WARN] not kaydedilemedi (a): " + out.value.get<std::string>()), std::string::npos);

  // A notes folder removed meanwhile is made again.
  std::filesystem::remove_all(dir());
  EXPECT_TRUE(*invoke("note_write", {{"id", "a"}, {"text", "again"}}).ok);
  EXPECT_EQ(read_file(note("a")), "again");
  // Without a store there is nowhere to write.
  test_support::reset_globals();
  // reset_globals drops the store, so the write has nowhere to go.
  EXPECT_EQ(invoke("note_write", {{"id", "a"}, {"text", "x"}}).value, "not deposu yok");
}

// note_delete moves the file to the trash, drops the entry, tells the note's page "bye" and
// destroys its window 500 ms later on a thread.
TEST_F(Notes, DeleteRemovesFileAndEntrySaysByeAndDestroysLater) {
  ASSERT_TRUE(start());
  // Threads started during setup are discarded, so the one count below is the delete's own.
  threads.clear();  // the watchers setup started
  const std::string id = invoke("note_new", Json::object()).value;
  invoke("note_write", {{"id", id}, {"text", "bye"}});
  ASSERT_TRUE(*invoke("note_delete", {{"id", id}}).ok);
  EXPECT_FALSE(std::filesystem::exists(note(id)));
  // The text can be brought back from the wastebasket.
  EXPECT_EQ(shell.trashed, (std::map<std::string, std::string>{{note(id).string(), "bye"}}));
  // With its only entry gone, the metadata file is rewritten as "{}".
  EXPECT_EQ(read_file(meta()), "{}");
  EXPECT_EQ(events_of("note-" + id), std::vector<std::string>{"note://bye \"" + id + "\""});
  ASSERT_EQ(threads.size(), 1u);
  ASSERT_NE(backend.window("note-" + id), nullptr);
  // Running the delayed thread sleeps 500 ms on the fake clock, then destroys the window.
  run_threads();
  EXPECT_EQ(clock.sleeps_so_far(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)});
  EXPECT_EQ(backend.window("note-" + id), nullptr);

  // A late save from the closing page, or a close, never brings it back.
  EXPECT_FALSE(*invoke("note_write", {{"id", id}, {"text", "late"}}).ok);
  // A late close must not recreate the entry or the file of a deleted note.
  invoke("note_close", {{"id", id}});
  EXPECT_FALSE(std::filesystem::exists(note(id)));
  EXPECT_EQ(read_file(meta()), "{}");
  // Nor does a new note take its id.
  EXPECT_EQ(invoke("note_new", Json::object()).value, id + "_2");

  // Without a window: no event and no thread.
  ASSERT_TRUE(*invoke("note_write", {{"id", "lone"}, {"text", "x"}}).ok);
  // A note with no window is deleted without an event or a delayed destroy.
  ASSERT_TRUE(*invoke("note_delete", {{"id", "lone"}}).ok);
  EXPECT_TRUE(threads.empty());
  EXPECT_FALSE(std::filesystem::exists(note("lone")));
}

// When trashing fails, the file, the entry and the window stay and no "bye" is sent, so the note
// keeps working.
TEST_F(Notes, ADeleteThatCannotRemoveTheFileChangesNothing) {
  ASSERT_TRUE(start());
  const std::string id = invoke("note_new", Json::object()).value;
  shell.failures["move_to_trash"] = "Access is denied. (0x80070005)";
  auto out = invoke("note_delete", {{"id", id}});
  shell.failures.clear();
  EXPECT_EQ(out.value, "not silinemedi: Access is denied. (0x80070005)");
  EXPECT_TRUE(std::filesystem::exists(note(id)));
  EXPECT_EQ(map().count(id), 1u);
  EXPECT_TRUE(events_of("note-" + id).empty());
  EXPECT_TRUE(*invoke("note_write", {{"id", id}, {"text", "still here"}}).ok);
}

// note_close destroys the window and clears the open flag; note_geom sets x, y, w and h exactly as
// sent, with no clamping at this stage.
TEST_F(Notes, CloseAndGeometry) {
  ASSERT_TRUE(start());
  const std::string id = invoke("note_new", Json::object()).value;
  ASSERT_TRUE(*invoke("note_close", {{"id", id}}).ok);
  EXPECT_EQ(backend.window("note-" + id), nullptr);
  EXPECT_FALSE(map()[id].open);
  // An id without an entry gets the close defaults.
  invoke("note_close", {{"id", "other"}});
  // Closing an id without an entry makes one with the close defaults 200, 200, 220, 96 and open
  // false.
  EXPECT_EQ(map()["other"], (pelmoran::Meta{200.0, 200.0, 220.0, 96.0, false}));

  // Geometry replaces x, y, w, h as sent; an unknown id changes and writes nothing.
  ASSERT_TRUE(*invoke("note_geom", {{"id", id}, {"x", -5.5}, {"y", 3}, {"w", 10}, {"h", 2000}}).ok);
  // Negative and extreme values are stored as given; clamping happens only when a window is
  // placed.
  EXPECT_EQ(map()[id], (pelmoran::Meta{-5.5, 3.0, 10.0, 2000.0, false}));
  // note_geom on an unknown id returns ok but neither adds an entry nor writes the metadata file.
  const size_t writes = writes_of(meta());
  EXPECT_TRUE(*invoke("note_geom", {{"id", "nobody"}, {"x", 1}, {"y", 1}, {"w", 1}, {"h", 1}}).ok);
  EXPECT_EQ(writes_of(meta()), writes);
  EXPECT_EQ(map().count("nobody"), 0u);
}

// notes_list reads the folder, keeps valid note files, builds a title and preview from each text
// and sorts newest first.
TEST_F(Notes, ListFiltersTitlesCutsAndSorts) {
  ASSERT_TRUE(start());
  // Turns Unix seconds into the filesystem clock's time so each file's modification time can be
  // set exactly.
  const auto at = [](int64_t unix_seconds) {
    return std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unix_seconds)));
  };
  // 50 characters; the title is cut to the first 40.
  const std::string fifty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  // 61 four-byte characters; the preview keeps 60 whole characters, i.e. 240 bytes, so cutting
  // counts characters, not bytes or UTF-16 units.
  const std::string emoji60 = [] {
    std::string s;
    for (int i = 0; i < 61; ++i) s += "\xF0\x9F\x98\x80";  // U+1F600, outside the BMP
    return s;
  }();
  struct File {
    std::string name, text;
    int64_t time;
  };
  // Files under "Not notes" fail the name rule: empty id, wrong case of prefix or extension, a
  // space, an extra suffix, or not a note file at all.
  const File files_[] = {
      {"not-old.txt", "\xE3\x80\x80 Title \xC2\xA0\r\n\r\n  second line\t\r\nthird", 100},
      {"not-blank.txt", " \n\t\n", 300},
      {"not-one.txt", "only line", 300},
      {"not-long.txt", fifty + "\n" + emoji60, 200},
      {"not-pre1970.txt", "ancient", -5},
      {"not-bad.txt", "\xFF", 50},
      // Not notes:
      {"not-.txt", "x", 999},
      {"NOT-a.txt", "x", 999},
      {"not-a.TXT", "x", 999},
      {"not-a b.txt", "x", 999},
      {"not-a.txt.bak", "x", 999},
      {"notes.json", "{}", 999},
  };
  for (const auto& f : files_) {
    write_file(dir() / f.name, f.text);
    // Times are set after writing, because writing would change them.
    std::filesystem::last_write_time(dir() / f.name, at(f.time));
  }
  // A directory with a valid note name must be skipped too.
  std::filesystem::create_directories(dir() / "not-folder.txt");
  // These two commands give "one" an entry with open false and "long" one with open true; other
  // notes have no entry and list as not open.
  invoke("note_close", {{"id", "one"}});
  invoke("note_open", {{"id", "long"}});

  auto out = invoke("notes_list", Json());
  ASSERT_TRUE(*out.ok);
  std::vector<std::string> ids;
  for (const auto& s : out.value) ids.push_back(s["id"]);
  // Newest first; equal times keep the listing's order.
  ASSERT_EQ(ids.size(), 6u);
  // Times 200, 100, 50 and -5 fall in that order; "blank" and "one" share time 300, so only their
  // pair is checked.
  EXPECT_EQ(std::vector<std::string>(ids.begin() + 2, ids.end()),
            (std::vector<std::string>{"long", "old", "bad", "pre1970"}));
  EXPECT_TRUE((ids[0] == "blank" && ids[1] == "one") || (ids[0] == "one" && ids[1] == "blank"));
  std::map<std::string, Json> by_id;
  for (const auto& s : out.value) by_id[s["id"]] = s;
  // Title and preview are the first two non-blank lines, trimmed; CRLF ends lines, and the white
  // space around "Title" is removed.
  EXPECT_EQ(by_id["old"].dump(),
            R"({"id":"old","title":"Title","preview":"second line","modified":100,"open":false})");
  EXPECT_EQ(by_id["blank"]["title"], "Boş not");
  EXPECT_EQ(by_id["blank"]["preview"], "");
  // A single-line note has an empty preview.
  EXPECT_EQ(by_id["one"]["preview"], "");
  EXPECT_EQ(by_id["long"]["title"], fifty.substr(0, 40));
  EXPECT_EQ(by_id["long"]["preview"], emoji60.substr(0, 60 * 4));
  EXPECT_EQ(by_id["long"]["open"], true);
  // A modification time before 1970 is reported as 0.
  EXPECT_EQ(by_id["pre1970"]["modified"], 0);
  // A file that is not UTF-8 is listed with the blank title rather than left out.
  EXPECT_EQ(by_id["bad"]["title"], "Boş not");

  // A listing failure, and a missing store, both answer an empty array instead of an error.
  fail("list", "gone");
  EXPECT_EQ(invoke("notes_list", Json()).value, Json::array());
  heal();
  test_support::reset_globals();
  EXPECT_EQ(invoke("notes_list", Json()).value, Json::array());
}

// note_heading splits on LF only; a lone CR stays inside the line, and a trailing CR before LF is
// trimmed.
TEST(NoteHeading, LinesTrimmedAndCut) {
  struct Case {
    const char* text;
    const char* title;
    const char* preview;
  };
  const Case cases[] = {
      {"", "Boş not", ""},
      {"a\rb", "a\rb", ""},  // a lone CR splits nothing
      {"\n\n a \n\n b \n c", "a", "b"},
      {"x\r\ny\r\n", "x", "y"},
      {"\xE2\x80\x8B", "\xE2\x80\x8B", ""},  // U+200B is not white space
  };
  for (const auto& c : cases) {
    auto h = pelmoran::note_heading(c.text);
    EXPECT_EQ(h.title, c.title) << c.text;
    EXPECT_EQ(h.preview, c.preview) << c.text;
  }
}

// Without setup there is no folder to open; after setup a removed folder is created again before
// the shell opens it, and a shell failure is answered with its text.
TEST_F(Notes, OpenNotesFolder) {
  EXPECT_EQ(invoke("open_notes_folder", Json()).value, "klasör yok");
  ASSERT_TRUE(start());
  std::filesystem::remove_all(dir());
  EXPECT_TRUE(*invoke("open_notes_folder", Json()).ok);
  EXPECT_EQ(shell.opened, std::vector<std::string>{"folder " + dir().string()});
  EXPECT_TRUE(std::filesystem::is_directory(dir()));
  shell.failures["open_folder"] = "cannot start Explorer: The system cannot find the file specified. (0x80070002)";
  EXPECT_EQ(invoke("open_notes_folder", Json()).value, shell.failures["open_folder"]);
}

// Opening a note whose window exists shows and focuses that window and does not write the metadata
// again.
TEST_F(Notes, OpeningAnOpenNoteShowsAndFocusesIt) {
  ASSERT_TRUE(start());
  const std::string id = invoke("note_new", Json::object()).value;
  auto* w = backend.window("note-" + id);
  w->visible = false;
  w->focused = false;
  const size_t writes = writes_of(meta());
  ASSERT_TRUE(pelmoran::open_note_window(*app, id, false));
  EXPECT_TRUE(w->visible && w->focused);
  EXPECT_EQ(writes_of(meta()), writes);  // the open flag is not touched again
}

// A metadata file that does not parse is copied to notes.bad.json, the store starts empty and a
// warning is logged; the next write produces a file that parses.
TEST_F(Notes, NotesJsonThatFailsToLoadIsKeptAside) {
  write_file(meta(), "{\"a\": [1, 2");
  ASSERT_TRUE(start());
  EXPECT_EQ(read_file(app_data_dir() / "notes.bad.json"), "{\"a\": [1, 2");
  EXPECT_TRUE(map().empty());
  invoke("note_new", Json::object());
  EXPECT_TRUE(pelmoran::parse_notes_meta(read_file(meta())));
  EXPECT_NE(log().find("[WARN] notes.json geçersiz; notes.bad.json olarak saklandı"), std::string::npos);
}

// A metadata file that cannot be read is left alone: later writes do not replace it and no bad
// copy is made.
TEST_F(Notes, NotesJsonThatCannotBeReadIsLeftAlone) {
  write_file(meta(), R"({"a":[1,2,3,4,false]})");
  fail("read", "The process cannot access the file. (0x80070020)");
  ASSERT_TRUE(start());
  heal();
  invoke("note_new", Json::object());
  invoke("note_close", {{"id", "a"}});
  EXPECT_EQ(read_file(meta()), R"({"a":[1,2,3,4,false]})");
  EXPECT_FALSE(std::filesystem::exists(app_data_dir() / "notes.bad.json"));
}

namespace {

// Builds a monitor named "m" from its physical position, size and scale factor.
host::Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale = 1.0) {
  return {"m", {x, y}, {w, h}, scale};
}

}  // namespace

// An open note is built at setup at a position clamped onto a monitor, using the stored logical
// values times that monitor's scale.
TEST_F(Notes, WindowsArePlacedOnAMonitor) {
  struct Case {
    const char* name;
    std::vector<host::Monitor> monitors;
    size_t primary;
    pelmoran::Meta stored;
    double width, height;      // the window's inner size, logical
    host::Position position;   // where it is built
  };
  using host::Unit;
  const auto fhd = monitor(0, 0, 1920, 1080);
  // Margins are 8 px on the left, top and right and 56 px at the bottom, scaled. Widths below 160
  // become 160. Heights become 70..460, but placement uses the height limited to 96..220. Example:
  // width 100 on a 1920 monitor gives x = 1920 - 160 - 8 = 1752. Height 600 gives y = 1080 - 220 -
  // 56 = 804. At scale 1.5, y = 1800 - 1.5 × (96 + 56) = 1572.
  const Case cases[] = {
      {"inside", {fhd}, 0, {300, 200, 220, 96, true}, 220, 96, {Unit::physical, 300, 200}},
      {"width 100 is 160, and clamps as 160", {fhd}, 0, {5000, 200, 100, 96, true}, 160, 96, {Unit::physical, 1752, 200}},
      {"height 50 is 70 high, placed as 96", {fhd}, 0, {0, 2000, 220, 50, true}, 220, 70, {Unit::physical, 8, 928}},
      {"height 600 is 460 high, placed as 220", {fhd}, 0, {10, 2000, 220, 600, true}, 220, 460, {Unit::physical, 10, 804}},
      {"past every monitor: the primary's right edge", {fhd, monitor(1920, 0, 1920, 1080)}, 1,
       {5000, 100, 220, 96, true}, 220, 96, {Unit::physical, 3840 - 220 - 8, 100}},
      {"above a monitor: caught by its columns", {fhd, monitor(1920, 300, 1920, 1080)}, 0,
       {2000, 100, 220, 96, true}, 220, 96, {Unit::physical, 2000, 308}},
      {"monitor narrower than w + 16, lower than h + 64", {monitor(0, 0, 200, 150)}, 0,
       {50, 50, 220, 96, true}, 220, 96, {Unit::physical, 8, 8}},
      {"scale 1.5", {monitor(0, 0, 2880, 1800, 1.5)}, 0, {100, 1190, 220, 96, true}, 220, 96,
       {Unit::physical, 150, 1572}},
      {"mixed scales: the chosen monitor's", {fhd, monitor(1920, 0, 3840, 2160, 2.0)}, 0,
       {2500, 100, 220, 96, true}, 220, 96, {Unit::physical, 5000, 200}},
      {"no monitor at all and no primary", {}, 99, {5000, -50, 220, 96, true}, 220, 96, {Unit::logical, 5000, -50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no store, no app and no windows, so setup reloads the metadata file
    // written for it.
    test_support::reset_globals();
    app.reset();
    backend.windows.clear();
    backend.monitor_list = c.monitors;
    backend.primary_index = c.primary;
    // The entry is written in the array form [x, y, w, h, open]; std::to_string gives six
    // decimals, which the parser must accept.
    write_file(meta(), "{\"n\": [" + std::to_string(c.stored.x) + "," + std::to_string(c.stored.y) + "," +
                           std::to_string(c.stored.w) + "," + std::to_string(c.stored.h) + ",true]}");
    ASSERT_TRUE(start());
    auto* w = backend.window("note-n");
    ASSERT_NE(w, nullptr);
    // The size is always logical, while the position is physical once a monitor is chosen and
    // logical only when there is none.
    EXPECT_EQ(w->options.size.unit, Unit::logical);
    EXPECT_EQ(w->options.size.width, c.width);
    EXPECT_EQ(w->options.size.height, c.height);
    ASSERT_TRUE(w->options.min_size);
    EXPECT_EQ(w->options.min_size->width, 160);
    EXPECT_EQ(w->options.min_size->height, 70);
    ASSERT_TRUE(w->options.position);
    EXPECT_EQ(w->options.position->unit, c.position.unit);
    EXPECT_EQ(w->options.position->x, c.position.x);
    EXPECT_EQ(w->options.position->y, c.position.y);
    EXPECT_FALSE(w->options.focused);
  }
}

// With only make_app and a directly loaded store, the note is built at its stored logical position
// unclamped, and its entry is marked open.
TEST_F(Notes, WithoutAMainWindowANoteIsBuiltAtItsStoredPlace) {
  make_app();
  write_file(meta(), R"({"n":[5000,-50,220,96,false]})");
  pelmoran::load_notes_store(files, dir(), meta());
  ASSERT_TRUE(pelmoran::open_note_window(*app, "n", true));
  auto* w = backend.window("note-n");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->options.position->unit, host::Unit::logical);
  EXPECT_EQ(w->options.position->x, 5000);
  EXPECT_EQ(w->options.position->y, -50);
  EXPECT_TRUE(map()["n"].open);
}
