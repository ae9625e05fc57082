/*
 * Computes the SHA-256 of a file with the system's CNG provider, reading 1 MiB at a time, and
 * returns it as 64 lowercase hexadecimal characters. Algorithm and Hash close their handles on
 * every return path. Hash is declared after Algorithm, so it is destroyed first, before the
 * provider it was made from.
 */
#include "platform/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

host::Error status_error(const char* what, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return host::fail(std::string(what) + " (" + code + ")");
}

struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~Algorithm() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
};

struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~Hash() {
    if (handle) BCryptDestroyHash(handle);
  }
};

}  // namespace

host::Result<std::string> sha256_file(const std::filesystem::path& path) {
  win32::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return win32::last_error("cannot open " + win32::narrow(path.native()));
  Algorithm algorithm;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  // NTSTATUS values below zero are failures.
  if (status < 0) return status_error("SHA-256 is not available", status);
  Hash hash;
  status = BCryptCreateHash(algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0);
  if (status < 0) return status_error("SHA-256 is not available", status);
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      return win32::last_error("cannot read " + win32::narrow(path.native()));
    }
    // A successful read of 0 bytes marks the end of the file.
    if (n == 0) break;
    status = BCryptHashData(hash.handle, buffer.data(), n, 0);
    if (status < 0) return status_error("SHA-256 failed", status);
  }
  unsigned char digest[32];
  status = BCryptFinishHash(hash.handle, digest, sizeof digest, 0);
  if (status < 0) return status_error("SHA-256 failed", status);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte becomes two digits, high nibble first: 0xA5 gives "a5".
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

}  // namespace platform
