// The clipboard history: what the watcher records, the limits, the
// fingerprint and thumbnails, clip.json and the list, delete and clear
// commands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>

#include "base/base64.h"
#include "base/png.h"
#include "clip/clip_commands.h"
#include "clip/history.h"
#include "clip/image.h"
#include "clip/watcher.h"
#include "log/log.h"
#include "support/fixture.h"

using host::Json;
using pelmoran::ClipImage;
using pelmoran::ClipText;
using pelmoran::RgbaImage;
using test_support::read_file;
using test_support::write_file;

namespace {

// Fills every byte from the seed and its index, so pictures of the same size but different seeds
// differ. The size is computed in 64 bits so that w * h * 4 cannot overflow 32-bit arithmetic.
RgbaImage picture(uint32_t w, uint32_t h, uint8_t seed = 1) {
  RgbaImage image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(seed + i * 31 + i / 7);
  return image;
}

// The history as "text:..." and "image:WxH", newest first.
std::vector<std::string> history() {
  std::vector<std::string> out;
  std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
  for (const auto& r : pelmoran::CLIP_HISTORY.records) {
    if (auto* t = std::get_if<ClipText>(&r.content)) {
      out.push_back("text:" + t->text);
    } else {
      const auto& i = std::get<ClipImage>(r.content);
      out.push_back("image:" + std::to_string(i.w) + "x" + std::to_string(i.h));
    }
  }
  return out;
}

// A 1 × 1 CF_DIB, 32 bits, BI_BITFIELDS with these red, green and blue masks.
std::vector<uint8_t> bitfields_dib(uint32_t red, uint32_t green, uint32_t blue) {
  // Writes the little-endian fields of the 40-byte header: size 40 at 0, width and height 1 at 4
  // and 8, planes 1 at 12, bit count 32 at 14 and compression 3 at 16. The three masks follow at
  // 40, 44 and 48, and the single pixel, with all bits set, sits at 52.
  std::vector<uint8_t> dib(56, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40), put(4, 1), put(8, 1), put(16, 3);
  dib[12] = 1, dib[14] = 32;
  put(40, red), put(44, green), put(48, blue);
  put(52, 0xffffffff);  // the pixel
  return dib;
}

std::vector<uint64_t> ids() {
  std::vector<uint64_t> out;
  std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
  for (const auto& r : pelmoran::CLIP_HISTORY.records) out.push_back(r.id);
  return out;
}

// Builds image content with only the hash and size set, which is enough for the tests of order,
// duplicates and limits that never need pixels.
ClipImage image_content(uint64_t hash, uint64_t w = 1) {
  ClipImage i;
  i.hash = hash;
  i.w = w;
  i.h = 1;
  return i;
}

class ClipTest : public test_support::ProgramTest {
 protected:
  // Points the saved-history path at the test's own data directory, so every save in these tests
  // lands in clip_file().
  ClipTest() {
    std::lock_guard lock(pelmoran::CLIP_PATH.lock);
    pelmoran::CLIP_PATH.path = clip_file();
  }
  std::filesystem::path clip_file() const { return root / "data" / "clip.json"; }
  std::string saved() const { return read_file(clip_file()); }
};

// ---- the watcher ------------------------------------------------------------

TEST_F(ClipTest, WatcherRecordsWhatItShould) {
  // These are the UTF-8 bytes of U+00A0 and U+200B: the first counts as blank and is dropped,
  // while the second is kept as text.
  const std::string u00a0 = "\xc2\xa0", u200b = "\xe2\x80\x8b";
  struct Case {
    const char* name;
    std::function<void(platform::fake::FakeClipboard&)> copy;
    std::vector<std::string> recorded;
    bool image_looked_at = false;
  };
  // image_looked_at says whether the watcher read the picture at all. It does so only when no text
  // was offered or the text read failed, never when a text was offered but rejected as blank or
  // too long, and never for private content.
  const Case cases[] = {
      {"nothing new", [](auto&) {}, {}},
      {"a text", [](auto& c) { c.copy("merhaba"); }, {"text:merhaba"}},
      {"a text, untrimmed", [](auto& c) { c.copy("  a b\n"); }, {"text:  a b\n"}},
      {"the program's own paste-back",
       [](auto& c) {
         c.copy("mine");
         // Marking the current sequence number as the program's own paste makes the watcher skip
         // it.
         pelmoran::OWN_PASTE_SEQ = c.sequence_number();
       },
       {}},
      {"blanks and line breaks, with a picture", [](auto& c) { c.copy(" \r\n\t ", picture(2, 2)); }, {}},
      {"only U+00A0 is blank", [&](auto& c) { c.copy(u00a0 + u00a0); }, {}},
      {"U+200B is not blank", [&](auto& c) { c.copy(u200b); }, {"text:" + u200b}},
      {"199,999 bytes", [](auto& c) { c.copy(std::string(199'999, 'x')); }, {"text:" + std::string(199'999, 'x')}},
      {"200,000 bytes, with a picture", [](auto& c) { c.copy(std::string(200'000, 'x'), picture(2, 2)); }, {}},
      {"a NUL cuts the text", [](auto& c) { c.copy(std::string("ab\0cd", 5)); }, {"text:ab"}},
      {"a text before a picture", [](auto& c) { c.copy("t", picture(3, 2)); }, {"text:t"}},
      {"a picture", [](auto& c) { c.copy(std::nullopt, picture(3, 2)); }, {"image:3x2"}, true},
      {"an unreadable text leaves the picture",
       [](auto& c) {
         c.fail["read_text"] = "busy";
         c.copy("t", picture(3, 2));
       },
       {"image:3x2"},
       true},
      {"a bitmap", [](auto& c) { c.copy_bitmap(bitfields_dib(0xff0000, 0xff00, 0xff)); }, {"image:1x1"}, true},
      {"a bitmap with a colour mask of 0", [](auto& c) { c.copy_bitmap(bitfields_dib(0xff0000, 0, 0xff)); }, {}, true},
      {"a private text", [](auto& c) { c.copy("hunter2", std::nullopt, true); }, {}},
      {"a private picture", [](auto& c) { c.copy(std::nullopt, picture(3, 2), true); }, {}},
      {"a picture that cannot be read", [](auto& c) {
         c.fail["read_image"] = "busy";
         c.copy(std::nullopt, picture(3, 2));
       },
       {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty globals and a clipboard that already holds text before the
    // watcher exists, so that starting content is never recorded.
    test_support::reset_globals();
    clipboard.fail.clear();
    clipboard.copy("there at start");
    pelmoran::ClipboardWatcher watcher(platform);
    // Counts read_image calls on the fake clipboard; the difference across a case is how many
    // times the watcher read the picture.
    const auto looked_at = [&] {
      const auto calls = clipboard.calls();
      return std::count(calls.begin(), calls.end(), "read_image");
    };
    const auto before = looked_at();
    c.copy(clipboard);
    watcher.step();
    watcher.step();  // the same number again changes nothing
    EXPECT_EQ(history(), c.recorded);
    EXPECT_EQ(looked_at() - before, c.image_looked_at ? 1 : 0);
  }
}

TEST_F(ClipTest, WatcherKeepsPicturesBelowFortyMillionPixels) {
  // 160 MB of pixels: the one test that makes a picture this size.
  clipboard.copy(std::nullopt, RgbaImage{7999, 5000, std::vector<uint8_t>(7999ull * 5000 * 4, 0x40)});
  // The watcher is built after the first copy, so only the second copy, a different picture of the
  // same size, counts as a change.
  pelmoran::ClipboardWatcher watcher(platform);
  clipboard.copy(std::nullopt, RgbaImage{7999, 5000, std::vector<uint8_t>(7999ull * 5000 * 4, 0x80)});
  watcher.step();
  EXPECT_EQ(history(), std::vector<std::string>{"image:7999x5000"});
  // 7999 × 5000 is 39,995,000 pixels and passes, while 8000 × 5000 is exactly 40,000,000 and
  // fails, so the limit excludes its own value.
  EXPECT_TRUE(pelmoran::within_pixel_limit(7999, 5000, pelmoran::kClipPixelLimit));
  EXPECT_FALSE(pelmoran::within_pixel_limit(8000, 5000, pelmoran::kClipPixelLimit));
}

TEST_F(ClipTest, TextsAreSavedAndPicturesAreNot) {
  pelmoran::ClipboardWatcher watcher(platform);
  clipboard.copy(std::nullopt, picture(2, 2));
  watcher.step();
  // Recording a picture leaves no clip.json behind, since only texts are saved.
  EXPECT_FALSE(std::filesystem::exists(clip_file()));
  clock.set_unix_seconds(1234);
  clipboard.copy("a");
  watcher.step();
  EXPECT_EQ(saved(), R"([{"text":"a","time":1234}])");
}

// ---- records and limits ----------------------------------------------------

TEST_F(ClipTest, DuplicatesGoAndTheNewestComesFirst) {
  // The second argument becomes the record's time. Ids are handed out per call, so after six adds
  // the survivors carry ids 6, 5, 4 and 3.
  pelmoran::add_clip_record(ClipText{"a"}, 1);
  pelmoran::add_clip_record(image_content(7, 10), 2);
  pelmoran::add_clip_record(ClipText{"b"}, 3);
  pelmoran::add_clip_record(ClipText{"a"}, 4);          // same bytes
  pelmoran::add_clip_record(image_content(7, 20), 5);  // same hash, other fields differ
  // Text matching is by exact bytes, so "A" does not replace "a".
  pelmoran::add_clip_record(ClipText{"A"}, 6);
  EXPECT_EQ(history(), (std::vector<std::string>{"text:A", "image:20x1", "text:a", "text:b"}));
  EXPECT_EQ(ids(), (std::vector<uint64_t>{6, 5, 4, 3}));
  std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
  EXPECT_EQ(pelmoran::CLIP_HISTORY.records[2].time, 4u);
}

TEST_F(ClipTest, ANinthPictureDropsTheOldestPictureOnly) {
  // One text followed by nine picture-and-text pairs makes 19 records. Only 8 pictures may stay,
  // so the first picture (1x1) goes and the other 18 records, t0 included, remain.
  pelmoran::add_clip_record(ClipText{"t0"}, 1);
  for (uint64_t i = 1; i <= 9; ++i) {
    pelmoran::add_clip_record(image_content(i, i), i);
    pelmoran::add_clip_record(ClipText{"t" + std::to_string(i)}, i);
  }
  auto h = history();
  EXPECT_EQ(h.size(), 18u);
  EXPECT_EQ(std::count_if(h.begin(), h.end(), [](auto& s) { return s.rfind("image:", 0) == 0; }), 8);
  EXPECT_EQ(std::find(h.begin(), h.end(), "image:1x1"), h.end());
  EXPECT_EQ(h.back(), "text:t0");
}

TEST_F(ClipTest, AThirtyFirstRecordDropsTheOldestOfAnyKind) {
  // One picture followed by 29 texts fills all 30 places, with the picture oldest. The 31st record
  // pushes the picture out even though the picture limit was never reached.
  pelmoran::add_clip_record(image_content(1, 5), 1);
  for (int i = 1; i <= 29; ++i) pelmoran::add_clip_record(ClipText{std::to_string(i)}, 1);
  EXPECT_EQ(history().back(), "image:5x1");
  pelmoran::add_clip_record(ClipText{"30"}, 1);
  EXPECT_EQ(history().size(), 30u);
  EXPECT_EQ(history().back(), "text:1");
}

// ---- fingerprint and thumbnails --------------------------------------------

TEST(ClipImageTest, Fingerprint) {
  // The hash of empty input is the 64-bit FNV-1a offset basis.
  EXPECT_EQ(pelmoran::fnv1a(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(pelmoran::fnv1a("a"), 0xaf63dc4c8601ec8cull);

  // Under 8,192 bytes every byte counts.
  std::vector<uint8_t> small(8000, 3);
  // The fingerprint is the hash of the bytes XORed with their count.
  EXPECT_EQ(pelmoran::image_fingerprint(small), pelmoran::fnv1a(small) ^ 8000);
  // Above, every step-th byte: 20,000 bytes sample every 4th.
  std::vector<uint8_t> big(20'000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> sampled;
  // Builds the expected sample by hand from indexes 0, 4, 8 and so on up to 19,996.
  for (size_t i = 0; i < big.size(); i += 4) sampled.push_back(big[i]);
  const uint64_t hash = pelmoran::image_fingerprint(big);
  EXPECT_EQ(hash, pelmoran::fnv1a(sampled) ^ 20'000);
  big[5] ^= 1;  // not sampled
  EXPECT_EQ(pelmoran::image_fingerprint(big), hash);
  big[8] ^= 1;  // sampled
  EXPECT_NE(pelmoran::image_fingerprint(big), hash);
}

TEST(ClipImageTest, ThumbnailSizes) {
  struct Case {
    uint32_t w, h, tw, th;
  };
  // Thumbnails fit within 160 × 100, keep the aspect ratio, are never enlarged and keep at least
  // one pixel per side. For example, 320 × 100 halves to 160 × 50, 1 × 1000 gives 1 × 100, and
  // 7999 × 5000 is bound by height: 7999 × 100 / 5000 = 159.98, cut to 159.
  const Case cases[] = {{320, 100, 160, 50}, {1, 1000, 1, 100}, {100, 50, 100, 50},
                        {1000, 1, 160, 1},   {1, 1, 1, 1},      {7999, 5000, 159, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(pelmoran::thumbnail_size(c.w, c.h), (pelmoran::ThumbSize{c.tw, c.th})) << c.w << "x" << c.h;
  }
}

TEST(ClipImageTest, ThumbnailTakesTheNearestPixelAndTheRecordHoldsBoth) {
  // Halving 320 × 3 gives 160 × 1.5, cut to 160 × 1. Thumbnail pixel x must equal source pixel 2x
  // of the first row, four bytes each.
  RgbaImage wide = picture(320, 3);
  const RgbaImage thumb = pelmoran::thumbnail(wide);
  ASSERT_EQ(thumb.width, 160u);
  ASSERT_EQ(thumb.height, 1u);
  for (uint32_t x : {0u, 1u, 77u, 159u}) {
    EXPECT_TRUE(std::equal(thumb.pixels.begin() + x * 4, thumb.pixels.begin() + x * 4 + 4,
                           wide.pixels.begin() + x * 2 * 4))
        << x;
  }

  // The record keeps the full size, the fingerprint of the full pixels, the full image as PNG and
  // a PNG thumbnail as a base64 data URL.
  auto record = pelmoran::make_clip_image(wide);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->w, 320u);
  EXPECT_EQ(record->h, 3u);
  EXPECT_EQ(record->hash, pelmoran::image_fingerprint(wide.pixels));
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(record->thumb.rfind(prefix, 0), 0u);
  auto thumb_png = pelmoran::base64_decode(record->thumb.substr(prefix.size()));
  ASSERT_TRUE(thumb_png);
  EXPECT_EQ(pelmoran::decode_png(*thumb_png, 1000)->pixels, thumb.pixels);
  EXPECT_EQ(pelmoran::decode_png(*record->png, 10'000)->pixels, wide.pixels);
}

// ---- the list ---------------------------------------------------------------

TEST_F(ClipTest, ListAnswersItemsNewestFirst) {
  EXPECT_EQ(invoke("clip_list", Json()).value, Json::array());
  std::string long_text;
  // ş is two bytes in UTF-8, so this text is 1000 characters and 2000 bytes long.
  for (int i = 0; i < 1000; ++i) long_text += "ş";
  pelmoran::add_clip_record(ClipText{long_text}, 5);
  auto image = *pelmoran::make_clip_image(picture(3, 2));
  pelmoran::add_clip_record(image, 6);
  auto out = invoke("clip_list", Json());
  ASSERT_EQ(out.ok, true);
  ASSERT_EQ(out.value.size(), 2u);
  // Records get ids from 1 after the reset. A picture item has a null text plus its thumbnail and
  // size; a text item has a null thumbnail and size 0 × 0.
  EXPECT_EQ(out.value[0].dump(), R"({"id":2,"kind":"image","text":null,"thumb":")" + image.thumb +
                                     R"(","w":3,"h":2,"time":6})");
  std::string cut;
  // The list cuts text to 400 characters, which is 800 bytes here, so no ş is split.
  for (int i = 0; i < 400; ++i) cut += "ş";
  EXPECT_EQ(out.value[1].dump(), R"({"id":1,"kind":"text","text":")" + cut + R"(","thumb":null,"w":0,"h":0,"time":5})");
}

// ---- clip.json --------------------------------------------------------------

TEST_F(ClipTest, FileIsCompactTextsOnlyNewestFirst) {
  // An empty history still writes a file holding [].
  pelmoran::save_clip_history(files);
  EXPECT_EQ(saved(), "[]");
  pelmoran::add_clip_record(ClipText{"eski"}, 10);
  pelmoran::add_clip_record(image_content(1), 11);
  pelmoran::add_clip_record(ClipText{std::string("q\"\\/\n\t\x01\x1f\x7f çğ 😀")}, 12);
  pelmoran::save_clip_history(files);
  EXPECT_EQ(saved(), std::string(R"([{"text":"q\"\\/\n\t\u0001\u001f)") + "\x7f" +
                         R"( çğ 😀","time":12},{"text":"eski","time":10}])");

  // What the program writes, setup reads back.
  auto parsed = pelmoran::parse_saved_clips(saved());
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0].text, std::string("q\"\\/\n\t\x01\x1f\x7f çğ 😀"));
  EXPECT_EQ((*parsed)[0].time, 12u);
  test_support::reset_globals();
  pelmoran::load_clip_history(files, clip_file());
  EXPECT_EQ(history(), (std::vector<std::string>{std::string("text:q\"\\/\n\t\x01\x1f\x7f çğ 😀"), "text:eski"}));
}

TEST_F(ClipTest, NoPathNoFile) {
  {
    std::lock_guard lock(pelmoran::CLIP_PATH.lock);
    // Without a path the save writes nothing, so the file never appears.
    pelmoran::CLIP_PATH.path.reset();
  }
  pelmoran::add_clip_record(ClipText{"a"}, 1);
  pelmoran::save_clip_history(files);
  EXPECT_FALSE(std::filesystem::exists(clip_file()));
}

TEST_F(ClipTest, AFileThatIsNotOursIsKeptAside) {
  // Each kind of bad content (a non-number time, a repeated member, trailing text, invalid UTF-8)
  // leaves the history empty and its exact bytes in clip.bad.json.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"wrong type", R"([{"text":"a","time":"1"}])"},
      {"a member twice", R"([{"text":"a","text":"b","time":1}])"},
      {"trailing text", R"([{"text":"a","time":1}] x)"},
      {"not UTF-8", "[{\"text\":\"\xff\",\"time\":1}]"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    test_support::reset_globals();
    write_file(clip_file(), text);
    pelmoran::load_clip_history(files, clip_file());
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(read_file(root / "data" / "clip.bad.json"), text);
    std::lock_guard lock(pelmoran::CLIP_PATH.lock);
    // Sets the path again after each load so that the save after the loop targets clip.json.
    pelmoran::CLIP_PATH.path = clip_file();
  }
  pelmoran::add_clip_record(ClipText{"new"}, 1);
  pelmoran::save_clip_history(files);
  EXPECT_EQ(saved(), R"([{"text":"new","time":1}])");
  // The save after a bad load writes a fresh clip.json, while clip.bad.json holds the last case,
  // each bad file having replaced the one before.
  EXPECT_EQ(read_file(root / "data" / "clip.bad.json"), cases.back().second);

  // A missing file is no fault: nothing is kept aside.
  std::filesystem::remove(root / "data" / "clip.bad.json");
  std::filesystem::remove(clip_file());
  pelmoran::load_clip_history(files, clip_file());
  EXPECT_FALSE(std::filesystem::exists(root / "data" / "clip.bad.json"));
}

TEST_F(ClipTest, AFailedSaveKeepsThePreviousFileAndSaysSo) {
  {
    std::lock_guard lock(pelmoran::LOG_PATH.lock);
    // Sends log lines to a file under the test root so the warning can be read back.
    pelmoran::LOG_PATH.path = root / "pelmoran.log";
  }
  pelmoran::add_clip_record(ClipText{"kept"}, 1);
  pelmoran::save_clip_history(files);
  const std::string before = saved();
  pelmoran::add_clip_record(ClipText{"lost"}, 2);
  // With fail_halfway set, the second save fails and must leave the earlier file unchanged byte
  // for byte.
  files.fail_halfway = true;
  pelmoran::save_clip_history(files);
  EXPECT_EQ(saved(), before);
  auto log = test_support::lines_of(read_file(root / "pelmoran.log"));
  ASSERT_EQ(log.size(), 1u);
  // The log must hold exactly one line: a warning carrying the file system's error text.
  EXPECT_NE(log[0].find("[WARN] pano geçmişi kaydedilemedi: No space left on device"), std::string::npos) << log[0];
}

// A file system whose first write waits until the test lets it go.
class HeldFileSystem final : public platform::FileSystem {
 public:
  // Wraps a real file system and passes every call straight through; only write_atomic is held.
  explicit HeldFileSystem(platform::FileSystem& real) : real_(real) {}
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  // Waits up to `limit` for n write_atomic calls to have begun, and returns false if the time runs
  // out.
  bool wait_for_writes(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return writes_ >= n; });
  }
  host::Status write_atomic(const std::filesystem::path& path, std::string_view bytes) override {
    {
      std::unique_lock lock(m_);
      // Each call counts itself and wakes waiters before any holding, so a test can see that a
      // write has begun even while it is blocked.
      ++writes_;
      cv_.notify_all();
      // Only the first write blocks, until release(). Later writes go straight through, so a save
      // that was not serialized behind the first one would land first.
      if (writes_ == 1) cv_.wait(lock, [&] { return released_; });
    }
    return real_.write_atomic(path, bytes);
  }
  host::Result<std::optional<std::string>> read(const std::filesystem::path& p) override { return real_.read(p); }
  host::Result<bool> create_exclusive(const std::filesystem::path& p, std::string_view b) override {
    return real_.create_exclusive(p, b);
  }
  host::Status remove(const std::filesystem::path& p) override { return real_.remove(p); }
  host::Result<std::vector<platform::DirEntry>> list(const std::filesystem::path& d) override { return real_.list(d); }
  host::Status make_dirs(const std::filesystem::path& d) override { return real_.make_dirs(d); }
  host::Result<std::optional<uint64_t>> file_size(const std::filesystem::path& p) override {
    return real_.file_size(p);
  }
  host::Status rename(const std::filesystem::path& f, const std::filesystem::path& t) override {
    return real_.rename(f, t);
  }

 private:
  platform::FileSystem& real_;
  std::mutex m_;
  std::condition_variable cv_;
  // writes_ and released_ are guarded by m_ and are read under it by both waits.
  int writes_ = 0;
  bool released_ = false;
};

TEST_F(ClipTest, RacingSavesLeaveTheNewerHistory) {
  HeldFileSystem held(files);
  pelmoran::add_clip_record(ClipText{"secret"}, 1);
  std::thread first([&] { pelmoran::save_clip_history(held); });  // copies ["secret"], then waits to write
  ASSERT_TRUE(held.wait_for_writes(1, std::chrono::seconds(10)));
  {
    std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
    // Clearing the history while the first save is held means the second save should write [],
    // while the first carries the stale ["secret"].
    pelmoran::CLIP_HISTORY.records.clear();
  }
  std::thread second([&] { pelmoran::save_clip_history(held); });
  // Without the save lock the second save would write now; give it the chance.
  held.wait_for_writes(2, std::chrono::milliseconds(300));
  // Once released, the first save writes and then the second, so the file must end as the newer []
  // rather than "secret".
  held.release();
  first.join();
  second.join();
  EXPECT_EQ(saved(), "[]");
}

TEST_F(ClipTest, AProcessKilledWhileSavingLeavesAWholeFile) {
  // Texts of 1 MiB make each save long enough for the kill to fall inside a write.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  pelmoran::add_clip_record(ClipText{a}, 1);
  pelmoran::save_clip_history(files);
  const std::string file_a = saved();
  // file_b is what a history holding only b at time 2 saves as, built without touching the file.
  const std::string file_b = pelmoran::clip_json({{b, 2}});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child alternates between a and b, trimming the history to its newest record so each save
  // is exactly file_a or file_b. It loops until it is killed.
  if (child == 0) {
    for (int i = 0;; ++i) {
      pelmoran::add_clip_record(ClipText{i % 2 ? a : b}, i % 2 ? 1 : 2);
      {
        std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
        pelmoran::CLIP_HISTORY.records.resize(1);
      }
      pelmoran::save_clip_history(files);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string left = saved();
  // Whichever save the kill interrupted, the file must be one whole earlier version, never a mix
  // or a truncation.
  EXPECT_TRUE(left == file_a || left == file_b) << left.size() << " bytes";
}

// ---- commands ---------------------------------------------------------------

TEST_F(ClipTest, DeleteAndClearRewriteTheFile) {
  pelmoran::add_clip_record(ClipText{"a"}, 1);
  pelmoran::add_clip_record(ClipText{"b"}, 2);
  // Deleting id 1, the "a" record, rewrites the file with only b.
  EXPECT_EQ(invoke("clip_delete", {{"id", 1u}}).value, Json());
  EXPECT_EQ(saved(), R"([{"text":"b","time":2}])");
  // Removing the file first shows that an unknown id still causes a write.
  std::filesystem::remove(clip_file());
  EXPECT_EQ(invoke("clip_delete", {{"id", 99u}}).value, Json());  // unknown: still rewritten
  EXPECT_EQ(saved(), R"([{"text":"b","time":2}])");

  // A string id is rejected with an argument error, and the history is left alone.
  auto wrong = invoke("clip_delete", {{"id", "2"}});
  EXPECT_EQ(wrong.ok, false);
  EXPECT_EQ(wrong.value.get<std::string>().rfind("invalid args `id` for command `clip_delete`: ", 0), 0u);
  EXPECT_EQ(history().size(), 1u);

  EXPECT_EQ(invoke("clip_clear", Json()).value, Json());
  EXPECT_EQ(saved(), "[]");
  EXPECT_TRUE(history().empty());
}

TEST_F(ClipTest, CopyTextWritesTheClipboardAndIsRecordedLikeAnyCopy) {
  // The watcher exists before copy_text, so the written text is a new change that it then records;
  // copy_text does not mark it as the program's own paste.
  pelmoran::ClipboardWatcher watcher(platform);
  auto out = invoke("copy_text", {{"text", "#1A2B3C"}});
  EXPECT_EQ(out.ok, true);
  EXPECT_EQ(clipboard.text(), "#1A2B3C");
  watcher.step();
  EXPECT_EQ(history(), std::vector<std::string>{"text:#1A2B3C"});

  // For each clipboard failure, the command answers with its message as the error, and the
  // clipboard keeps the earlier text.
  for (const char* error : {platform::kClipboardHeld, platform::kClipboardTextRefused}) {
    clipboard.fail["write_text"] = error;
    out = invoke("copy_text", {{"text", "x"}});
    EXPECT_EQ(out.ok, false);
    EXPECT_EQ(out.value, error);
    EXPECT_EQ(clipboard.text(), "#1A2B3C");
  }
}

}  // namespace
