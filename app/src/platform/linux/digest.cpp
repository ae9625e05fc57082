/*
 * Computes a file's SHA-256 through OpenSSL, reading the file in 1 MiB chunks, and returns the
 * digest as lowercase hex: 64 characters for its 32 bytes.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

host::Result<std::string> sha256_file(const std::filesystem::path& path) {
  // On glibc, the "e" in the mode opens the file with close-on-exec.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), std::fclose);
  if (!file) return host::fail("cannot open " + path.string() + ": " + std::strerror(errno));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return host::fail("SHA-256 is not available");
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return host::fail("SHA-256 failed");
    // A short read ends the loop, and ferror tells a read failure apart from the end of the file.
    // An empty file digests no bytes at all.
    if (n < buffer.size()) {
      if (std::ferror(file.get())) return host::fail("cannot read " + path.string() + ": " + std::strerror(errno));
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return host::fail("SHA-256 failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte becomes two digits, high nibble first: 0xA7 gives "a7".
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

}  // namespace platform
