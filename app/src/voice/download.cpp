/*
 * Downloads the speech model with the system's curl into "<model>.part", polling the child and
 * emitting a "dl" event with the partial file's size every 600 ms. When curl ends, the file is
 * accepted only if its size and SHA-256 match the ModelSource, and is then renamed onto the model
 * path. DOWNLOADING admits one download at a time across threads, and a scoped guard clears it
 * however download returns. Each attempt ends in a log line and a "ready" or "error" event.
 */
#include "voice/download.h"

#include "host/app.h"
#include "i18n/texts.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/digest.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "voice/voice_event.h"

#ifndef PELMORAN_MODEL_URL
// The build may supply all three settings; these apply only when the URL is not defined.
#define PELMORAN_MODEL_URL "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small-q5_1.bin"
#define PELMORAN_MODEL_SIZE 190085487
#define PELMORAN_MODEL_SHA256 "ae85e4a935d7a567bd102fe55afc16bb595bdb618e11b2fc7591bc08120411bb"
#endif

namespace pelmoran {

std::atomic<bool> DOWNLOADING{false};

const ModelSource& model_source() {
  // A function-local static, built once on first use; C++ makes that initialization thread-safe.
  static const ModelSource source{PELMORAN_MODEL_URL, PELMORAN_MODEL_SIZE, PELMORAN_MODEL_SHA256};
  return source;
}

bool model_ready(platform::FileSystem& files, const std::filesystem::path& model, const ModelSource& source) {
  auto size = files.file_size(model);
  // Only the size is compared here; the digest is checked once, after a download.
  return size && *size && **size == source.size;
}

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kProgressInterval{600};

std::string utf8_path(const std::filesystem::path& p) {
  const auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

uint64_t size_or_zero(platform::FileSystem& files, const std::filesystem::path& path) {
  auto size = files.file_size(path);
  // A missing file or a failed query reads as 0, so progress starts at 0 MB.
  return size && *size ? **size : 0;
}

// Runs curl to its end; the message of the failure, if any.
std::optional<std::string> fetch(platform::Platform& p, const VoiceEmitter& emit, const std::filesystem::path& partial,
                                 const ModelSource& source) {
  auto programs = p.folders.system_programs();
  if (!programs) return "indirme başlatılamadı: the system's program folder cannot be resolved";

  platform::ProcessSpec spec;
  spec.program = *programs / (std::string("curl") + platform::kProgramSuffix);
  // "-C -" resumes from an existing partial file, --fail makes HTTP errors a non-zero exit, and
  // --proto-redir =https allows only HTTPS redirects.
  spec.args = {"-L", "--fail", "--retry", "3", "-C", "-", "-s", "--proto-redir", "=https",
               "-o", utf8_path(partial), source.url};
  spec.end_with_program = true;
  auto child = p.processes.spawn(spec);
  if (!child) return "indirme başlatılamadı: " + child.error();

  for (;;) {
    // A zero wait only polls; an error from the wait itself ends the download with its message.
    auto ended = (*child)->wait(milliseconds(0));
    if (!ended) return ended.error();
    if (*ended) {
      if (**ended != 0) return tr("err.dl");
      return std::nullopt;
    }
    // VoiceEvent::dl divides by a million: 12,345,678 bytes reports 12 MB.
    emit(VoiceEvent::dl(size_or_zero(p.files, partial)));
    p.clock.sleep_for(kProgressInterval);
  }
}

// The finished partial file is the model; a wrong one is deleted.
std::optional<std::string> check(platform::FileSystem& files, const std::filesystem::path& partial,
                                 const ModelSource& source) {
  auto size = files.file_size(partial);
  // The cheap size check comes first, so a file of the wrong length is never hashed.
  bool good = size && *size && **size == source.size;
  if (good) {
    auto digest = platform::sha256_file(partial);
    good = digest && *digest == source.sha256;
  }
  if (good) return std::nullopt;
  (void)files.remove(partial);
  return tr("err.dlpart");
}

std::optional<std::string> download(platform::Platform& p, const VoiceEmitter& emit,
                                    const std::filesystem::path& models_dir, const std::filesystem::path& model,
                                    const ModelSource& source) {
  platform::FileSystem& files = p.files;
  if (auto made = files.make_dirs(models_dir); !made) return made.error();
  // Appends to the native string: "models/x.bin" becomes "models/x.bin.part".
  const auto partial = std::filesystem::path(model.native() + std::filesystem::path(".part").native());
  if (auto failed = fetch(p, emit, partial, source)) return failed;
  if (auto wrong = check(files, partial, source)) return wrong;
  // The model path receives the file only after both checks passed.
  if (auto moved = files.rename(partial, model); !moved) return moved.error();
  return std::nullopt;
}

}  // namespace

void download_model(host::App& app, const std::filesystem::path& models_dir, const std::filesystem::path& model,
                    const ModelSource& source) {
  download_model(app.platform(), [&app](const VoiceEvent& e) { emit_voice(app, e); }, models_dir, model, source);
}

void download_model(platform::Platform& p, const VoiceEmitter& emit, const std::filesystem::path& models_dir,
                    const std::filesystem::path& model, const ModelSource& source) {
  // exchange returns the previous value, so a second concurrent call returns at once and emits
  // nothing.
  if (DOWNLOADING.exchange(true)) return;
  std::optional<std::string> failure;
  {
    struct Clear {
      ~Clear() { DOWNLOADING.store(false); }
    } clear;
    failure = download(p, emit, models_dir, model, source);
  }
  if (!failure) {
    write_log("INFO", "dikte: ses modeli indirildi");
    emit(VoiceEvent::ready());
  } else {
    write_log("WARN", "dikte: model indirilemedi: " + *failure);
    emit(VoiceEvent::error(*failure));
  }
}

}  // namespace pelmoran
