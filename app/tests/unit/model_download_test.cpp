// The speech-model download with the system's curl against an HTTPS server
// of the test's own, whose certificate only this test's curl trusts; and the
// download's checks against a scripted curl.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <signal.h>
#include <thread>

#include "log/log.h"
#include "platform/clock.h"
#include "platform/digest.h"
#include "platform/fake/fake_processes.h"
#include "platform/linux/process.h"
#include "support/fixture.h"
#include "voice/download.h"
#include "voice/voice_event.h"

#ifndef PELMORAN_SOURCE_DIR
// Used when the build defines no source folder, so the server script is looked up from the working
// directory.
#define PELMORAN_SOURCE_DIR "."
#endif

namespace {

using namespace std::chrono_literals;
using test_support::read_file;
using test_support::write_file;

// Pseudo-random bytes that depend only on n and seed, so the same call always gives the same
// content and another seed gives other content.
std::string bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

// A failed digest marks the test failed and gives an empty string.
std::string sha256_of(const std::filesystem::path& file) {
  auto digest = platform::sha256_file(file);
  EXPECT_TRUE(digest) << (digest ? "" : digest.error());
  return digest ? *digest : "";
}

class DownloadTest : public test_support::ProgramTest {
 protected:
  DownloadTest() {
    // Programs from /usr/bin, so the download finds the system's curl; ScriptedDownload points it
    // elsewhere.
    folders.programs = "/usr/bin";
    EXPECT_TRUE(start());
    // The program's log, read by the tests (setup points it into the data folder).
    pelmoran::set_log_path(root / "pelmoran.log");
    // Pumping and clearing to_page after start, so events() sees only the download's events.
    backend.pump();
    backend.window("main")->to_page.clear();
  }
  std::filesystem::path models() const { return root / "models"; }
  std::filesystem::path model() const { return models() / "ggml-small-q5_1.bin"; }
  std::filesystem::path partial() const { return models() / "ggml-small-q5_1.bin.part"; }

  std::vector<std::string> events() {
    backend.pump();
    std::vector<std::string> voice;
    for (auto& e : events_of("main")) {
      if (e.rfind("quab://voice ", 0) == 0) voice.push_back(e.substr(13));
    }
    return voice;
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    // Drops the 20-character timestamp and space before the level, so lines compare exactly.
    for (auto& line : test_support::lines_of(read_file(root / "pelmoran.log"))) out.push_back(line.substr(20));
    return out;
  }
};

// ---- against a scripted curl --------------------------------------------------

class ScriptedDownload : public DownloadTest {
 protected:
  ScriptedDownload() {
    // curl is looked up in root/bin and started by the fake processes, which run on_spawn.
    folders.programs = root / "bin";
    good = bytes(4096, 1);
    write_file(root / "good", good);
    // The source gives the good file's URL, its 4096-byte size and its digest, which the download
    // checks.
    source = {"https://models.invalid/resolve/main/ggml-small-q5_1.bin", good.size(), sha256_of(root / "good")};
  }
  // curl writes `body` into the partial file (after what is there) and ends with `code`.
  void curl_writes(std::string body, int code = 0) {
    // The fake curl appends body to whatever the partial file holds and exits with code.
    processes.on_spawn = [this, body, code](platform::fake::FakeProcess& p) {
      write_file(partial(), read_file(partial()) + body);
      p.finish(code);
    };
  }
  std::string good;
  pelmoran::ModelSource source;
};

TEST_F(ScriptedDownload, CurlsCommandLine) {
  curl_writes(good);
  pelmoran::download_model(*app, models(), model(), source);
  ASSERT_EQ(processes.count(), 1u);
  const auto& spec = processes.started()[0]->spec;
  EXPECT_EQ(spec.program, root / "bin" / "curl");
  // Follow redirects, fail on HTTP errors, retry three times, continue from the partial file's
  // size, stay silent, allow only https when redirected, write to the partial file.
  EXPECT_EQ(spec.args, (std::vector<std::string>{"-L", "--fail", "--retry", "3", "-C", "-", "-s", "--proto-redir",
                                                 "=https", "-o", partial().string(), source.url}));
  EXPECT_FALSE(spec.pipe_stdin || spec.pipe_stdout || spec.pipe_stderr);
  EXPECT_TRUE(spec.end_with_program);
  // After the checks pass, one ready event, the partial file renamed to the model, one INFO line,
  // and DOWNLOADING reset.
  EXPECT_EQ(events(), std::vector<std::string>{R"({"state":"ready"})"});
  EXPECT_EQ(read_file(model()), good);
  EXPECT_FALSE(std::filesystem::exists(partial()));
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[INFO] dikte: ses modeli indirildi"});
  EXPECT_FALSE(pelmoran::DOWNLOADING);
}

TEST_F(ScriptedDownload, Failures) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string text;
    bool partial_kept;
  };
  const Case cases[] = {
      {"curl fails", [&] { curl_writes(good.substr(0, 100), 22); }, "Model indirilemedi (internet bağlantısını kontrol et)",
       true},
      {"too short", [&] { curl_writes(good.substr(0, 4095)); }, "İndirilen model eksik", false},
      {"too long", [&] { curl_writes(good + "x"); }, "İndirilen model eksik", false},
      {"wrong bytes", [&] { curl_writes(bytes(4096, 2)); }, "İndirilen model eksik", false},
      {"no curl",
       [&] {
         processes.on_spawn = nullptr;
         processes.spawn_failure = "No such file or directory (os error 2)";
       },
       "indirme başlatılamadı: No such file or directory (os error 2)", false},
      {"no program folder", [&] { folders.programs.reset(); },
       "indirme başlatılamadı: the system's program folder cannot be resolved", false},
      {"no models folder", [&] { files.fail["make_dirs"] = "cannot create models: Permission denied"; },
       "cannot create models: Permission denied", false},
      {"cannot move", [&] {
         // The downloaded file passes its checks but cannot be renamed, so the partial file stays.
         curl_writes(good);
         files.fail["rename"] = "cannot rename: Permission denied";
       },
       "cannot rename: Permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without models, log, pending page events or injected failures.
    std::filesystem::remove_all(models());
    std::filesystem::remove(root / "pelmoran.log");
    backend.window("main")->to_page.clear();
    processes.spawn_failure.reset();
    folders.programs = root / "bin";
    files.fail.clear();
    c.script();
    pelmoran::download_model(*app, models(), model(), source);
    EXPECT_EQ(events(), std::vector<std::string>{R"({"state":"error","text":")" + c.text + R"("})"});
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN] dikte: model indirilemedi: " + c.text});
    EXPECT_EQ(std::filesystem::exists(partial()), c.partial_kept);
    EXPECT_FALSE(std::filesystem::exists(model()));
    EXPECT_FALSE(pelmoran::DOWNLOADING);
  }
}

TEST_F(ScriptedDownload, ProgressFromThePartialFileEvery600ms) {
  // An earlier attempt left 12,345,678 bytes; curl goes on from there.
  write_file(partial(), std::string(12'345'678, 'g'));
  std::shared_ptr<platform::fake::FakeProcess> curl;
  std::mutex started;
  // on_spawn does nothing, so the fake curl keeps running until the test finishes it.
  processes.on_spawn = [&](platform::fake::FakeProcess&) {};
  std::thread download([&] { pelmoran::download_model(*app, models(), model(), source); });
  while (processes.count() == 0) std::this_thread::yield();
  curl = processes.started()[0];
  while (clock.sleeps_so_far().size() < 3) std::this_thread::yield();
  curl->finish(0);
  download.join();
  auto got = events();
  ASSERT_GE(got.size(), 4u);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], R"({"mb":12,"state":"dl","total":190})") << i;
  // The partial file never reached the source's size, so the last event is the size-check error.
  EXPECT_EQ(got.back(), R"({"state":"error","text":"İndirilen model eksik"})");
  for (auto pause : clock.sleeps_so_far()) EXPECT_EQ(pause, 600ms);
  // One "dl" before each pause, the first before any.
  EXPECT_EQ(got.size() - 1, clock.sleeps_so_far().size());
}

TEST_F(ScriptedDownload, OneDownloadAtATime) {
  // With DOWNLOADING already set, download_model returns at once: no event, no curl, and the flag
  // left set.
  pelmoran::DOWNLOADING = true;
  pelmoran::download_model(*app, models(), model(), source);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(processes.count(), 0u);
  EXPECT_TRUE(pelmoran::DOWNLOADING);
  pelmoran::DOWNLOADING = false;
}

// ---- the system's curl against a local HTTPS server ---------------------------

class CurlDownload : public DownloadTest {
 protected:
  CurlDownload() {
    const auto cert = root / "cert.pem", key = root / "key.pem";
    const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                                  "subjectAltName=IP:127.0.0.1 -keyout '" +
                                  key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(make_cert.c_str()), 0);
    std::filesystem::create_directories(root / "www");
    // Starts the HTTPS server in the background; echo $! prints the shell's child process id
    // first, then the server prints its port.
    const std::string serve = "python3 '" PELMORAN_SOURCE_DIR "/app/tests/support/https_server.py' '" + cert.string() +
                              "' '" + key.string() + "' '" + (root / "www").string() + "' & echo $!";
    server_ = popen(serve.c_str(), "r");
    char line[64] = {};
    EXPECT_TRUE(std::fgets(line, sizeof line, server_));  // the shell's child
    pid_ = std::atoi(line);
    EXPECT_TRUE(std::fgets(line, sizeof line, server_));  // the port
    port_ = std::atoi(line);
    // Trusted by the curl this test starts, and by nothing else.
    setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
  }
  // Clears the variable, ends the server with SIGTERM and closes the pipe.
  ~CurlDownload() override {
    unsetenv("CURL_CA_BUNDLE");
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (server_) pclose(server_);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + path; }

  // Runs download_model with the real curl and the real clock; the events it emitted.
  std::vector<std::string> download(const pelmoran::ModelSource& source) {
    // A Platform with the real process spawner and clock and the fixture's fakes for the rest;
    // events go to a callback instead of the window.
    platform::linux_desktop::LinuxProcesses curl;
    platform::Platform real{folders, shell, desktop,    files, platform::system_clock(), clipboard, keyboard, media,
                            microphone, screen, ocr, audio, curl, brightness, figures, settings, std::nullopt};
    std::vector<std::string> got;
    pelmoran::download_model(
        real, [&](const pelmoran::VoiceEvent& e) { got.push_back(e.to_json().dump()); }, models(), model(), source);
    return got;
  }
  // Serves body as www/model.bin and gives its real size and digest; path may point elsewhere, for
  // the redirect and missing cases.
  pelmoran::ModelSource served(const std::string& path, const std::string& body) {
    write_file(root / "www" / "model.bin", body);
    return {url(path), body.size(), sha256_of(root / "www" / "model.bin")};
  }

 private:
  FILE* server_ = nullptr;
  int pid_ = 0;
  int port_ = 0;
};

TEST_F(CurlDownload, ProgressThenTheCheckedModel) {
  const std::string body = bytes(3'000'000, 7);
  auto got = download(served("model.bin", body));
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.back(), R"({"state":"ready"})");
  got.pop_back();
  // "dl" from the start, in whole megabytes of 10^6 bytes, against 190.
  EXPECT_EQ(got.front(), R"({"mb":0,"state":"dl","total":190})");
  for (const auto& e : got) EXPECT_TRUE(e.rfind(R"({"mb":)", 0) == 0 && e.ends_with(R"("state":"dl","total":190})")) << e;
  EXPECT_EQ(read_file(model()), body);
  EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(CurlDownload, WrongFilesAreRefusedAndDeleted) {
  const std::string body = bytes(600'000, 8);
  struct Case {
    const char* name;
    pelmoran::ModelSource source;
    const char* text;
    bool partial_kept;
  };
  auto good = served("model.bin", body);
  auto truncated = good;
  // A size one byte above the file's, and a digest of 64 zeros, both fail the checks after curl
  // succeeds.
  truncated.size = body.size() + 1;
  auto wrong = good;
  wrong.sha256 = std::string(64, '0');
  auto redirected = good;
  // A redirect to http is refused by --proto-redir, so curl fails like a missing file; with the
  // real curl none of these cases leaves a partial file.
  redirected.url = url("redirect-http/model.bin");
  auto missing = good;
  missing.url = url("nothing-here.bin");
  const Case cases[] = {
      {"shorter than the model", truncated, "İndirilen model eksik", false},
      {"another digest", wrong, "İndirilen model eksik", false},
      {"redirected to http", redirected, "Model indirilemedi (internet bağlantısını kontrol et)", false},
      {"not found", missing, "Model indirilemedi (internet bağlantısını kontrol et)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(models());
    auto got = download(c.source);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), R"({"state":"error","text":")" + std::string(c.text) + R"("})");
    EXPECT_EQ(std::filesystem::exists(partial()), c.partial_kept);
    EXPECT_FALSE(std::filesystem::exists(model()));
  }
}

TEST_F(CurlDownload, AnInterruptedDownloadIsContinued) {
  const std::string body = bytes(2'500'000, 9);
  auto source = served("model.bin", body);
  // 1,200,000 bytes already there make the first event mb 1, and -C - makes curl fetch only the
  // rest.
  write_file(partial(), body.substr(0, 1'200'000));
  auto got = download(source);
  EXPECT_EQ(got.front(), R"({"mb":1,"state":"dl","total":190})");
  EXPECT_EQ(got.back(), R"({"state":"ready"})");
  EXPECT_EQ(read_file(model()), body);
}

}  // namespace
