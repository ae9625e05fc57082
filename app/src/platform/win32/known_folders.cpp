/*
 * Resolves shell known folders, the temp folder, the executable's folder and the system folder
 * into paths. Each lookup returns none when it fails or the result does not fit its buffer, except
 * temp, which falls back to a fixed path.
 */
#include "platform/win32/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/owned.h"

namespace platform::win32 {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  CoTaskString path(raw);  // set even on failure, and freed either way
  // An empty path counts as unresolved, the same as a failed call.
  if (FAILED(hr) || !path || path.get()[0] == L'\0') return std::nullopt;
  return std::filesystem::path(path.get());
}

std::optional<std::filesystem::path> KnownFolders::local_app_data() { return known_folder(FOLDERID_LocalAppData); }
std::optional<std::filesystem::path> KnownFolders::documents() { return known_folder(FOLDERID_Documents); }
std::optional<std::filesystem::path> KnownFolders::pictures() { return known_folder(FOLDERID_Pictures); }
std::optional<std::filesystem::path> KnownFolders::desktop() { return known_folder(FOLDERID_Desktop); }

std::filesystem::path KnownFolders::temp() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  // On success n counts characters without the terminator; when the buffer is too small it is the
  // size needed, so n > MAX_PATH means the result did not fit.
  if (n == 0 || n > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
  // "C:\Users\x\AppData\Local\Temp\" without its trailing separator.
  while (n > 3 && buffer[n - 1] == L'\\') --n;
  return std::filesystem::path(std::wstring(buffer, n));
}

std::optional<std::filesystem::path> KnownFolders::resource_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    // n equal to the buffer size means the name was truncated, so the buffer doubles (260, 520,
    // 1040 and on) until it reaches 32768 characters.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer).parent_path();
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::filesystem::path> KnownFolders::system_programs() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(buffer, static_cast<UINT>(std::size(buffer)));
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace platform::win32
