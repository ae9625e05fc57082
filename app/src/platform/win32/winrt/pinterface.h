#pragma once
// Interface ids of parameterised Windows Runtime interfaces (IAsyncOperation<T>
// and its completion handler, ...). The runtime derives them from the type's
// signature text, the way a name-based UUID (version 5) is made: SHA-1 over a
// fixed namespace id and the UTF-8 signature, the first 16 bytes of the digest
// read big-endian, with the version and variant bits set.
//
// Signatures: "pinterface({generic id};arguments)"; an interface argument is
// its id in braces, lower case; a runtime class "rc(Full.Name;{default
// interface id})"; UInt32 "u4", Boolean "b1".
//
// Everything here is computed at compile time and uses no system header, so
// the rule is tested on every target.
#include <array>
#include <cstdint>
#include <string_view>

namespace platform::win32::winrt {

struct Iid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend constexpr bool operator==(const Iid&, const Iid&) = default;
};

namespace detail {

constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// SHA-1 (FIPS 180-4) of `prefix` followed by `text`.
constexpr std::array<uint8_t, 20> sha1(std::array<uint8_t, 16> prefix, std::string_view text) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const uint64_t length = prefix.size() + text.size();
  auto byte_at = [&](uint64_t i) -> uint8_t {
    if (i < prefix.size()) return prefix[i];
    if (i < length) return static_cast<uint8_t>(text[i - prefix.size()]);
    if (i == length) return 0x80;
    return 0;
  };
  const uint64_t blocks = (length + 8) / 64 + 1;
  const uint64_t bits = length * 8;
  for (uint64_t block = 0; block < blocks; ++block) {
    uint32_t w[80] = {};
    for (int t = 0; t < 16; ++t) {
      uint32_t word = 0;
      for (int k = 0; k < 4; ++k) {
        const uint64_t i = block * 64 + static_cast<uint64_t>(t * 4 + k);
        uint8_t b = byte_at(i);
        const uint64_t from_end = blocks * 64 - i;  // 1..8: the message length, big-endian
        if (from_end <= 8) b = static_cast<uint8_t>(bits >> ((from_end - 1) * 8));
        word = (word << 8) | b;
      }
      w[t] = word;
    }
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      uint32_t f = 0, k = 0;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      const uint32_t next = rotl(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<uint8_t, 20> out{};
  for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace detail

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces. Malformed
// text does not compile when used in a constant.
constexpr Iid parse_iid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    throw "malformed interface id";
  uint8_t bytes[16] = {};
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    const int hi = detail::hex_digit(text[i]);
    const int lo = detail::hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) throw "malformed interface id";
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    ++i;
  }
  Iid iid;
  iid.data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  iid.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  iid.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) iid.data4[i] = bytes[8 + i];
  return iid;
}

// The id of the interface whose whole signature is `signature`.
constexpr Iid signature_iid(std::string_view signature) {
  // The Windows Runtime's namespace for parameterised interface ids,
  // {11f47ad5-7b73-42c0-abae-878b1e16adee}, in byte order.
  constexpr std::array<uint8_t, 16> kNamespace{0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                                0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
  const auto d = detail::sha1(kNamespace, signature);
  Iid iid;
  iid.data1 = (uint32_t{d[0]} << 24) | (uint32_t{d[1]} << 16) | (uint32_t{d[2]} << 8) | d[3];
  iid.data2 = static_cast<uint16_t>((d[4] << 8) | d[5]);
  iid.data3 = static_cast<uint16_t>((((d[6] << 8) | d[7]) & 0x0FFF) | 0x5000);
  iid.data4[0] = static_cast<uint8_t>((d[8] & 0x3F) | 0x80);
  for (int i = 1; i < 8; ++i) iid.data4[i] = d[8 + i];
  return iid;
}

// Fixed-size text built at compile time (a signature is spliced from parts).
template <size_t N>
struct Signature {
  char text[N + 1] = {};
  constexpr std::string_view view() const { return {text, N}; }
};

template <size_t... N>
constexpr auto join(const char (&... parts)[N]) {
  Signature<((N - 1) + ...)> out;
  size_t at = 0;
  auto append = [&](const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) out.text[at++] = p[i];
  };
  (append(parts, N - 1), ...);
  return out;
}

// Whether the id that an instantiation computes from its signature is the one
// the Windows SDK publishes for it: a slip in a declared signature then fails
// the build (see the static_asserts beside the declarations).
template <class Interface>
constexpr bool published_as(std::string_view iid) {
  return signature_iid(Interface::signature.view()) == parse_iid(iid);
}

// Ids of the generic interfaces that the program instantiates.
inline constexpr char kAsyncOperationId[] = "{9fc2b0bb-e446-44e2-aa61-9cab8f636af2}";
inline constexpr char kAsyncOperationCompletedHandlerId[] = "{fcdcf02c-e5d8-4478-915a-4d90b74b83a5}";

// "pinterface({generic};argument)"
template <size_t G, size_t A>
constexpr auto pinterface(const char (&generic)[G], const char (&argument)[A]) {
  return join("pinterface(", generic, ";", argument, ")");
}

}  // namespace platform::win32::winrt
