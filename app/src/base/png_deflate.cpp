#include "base/png_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace pelmoran {

namespace {

// The bit writer and the byte comparisons load and store words as they lie
// in memory.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kWindow = 32768;  // how far back a copy may reach
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kMinMatch = 4;
constexpr size_t kBlockTokens = 1u << 15;  // a block ends after the row (or piece) that reaches this many
// Rows longer than this many bytes (wider than 16,384 pixels) are coded a
// piece of this size at a time, so no buffer grows with the picture's width.
constexpr size_t kPiece = 1u << 16;
constexpr int kLitLen = 286;                // literal/length symbols
constexpr int kDist = 30;                   // distance symbols
constexpr int kCodeLen = 19;                // code length symbols

// A token: a literal byte, or (1 << 31) | length << 16 | distance.
constexpr uint32_t kMatch = 1u << 31;

struct LengthCode {
  uint16_t symbol;
  uint8_t extra_bits;
  uint16_t extra;
};

constexpr std::array<uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

constexpr std::array<LengthCode, kMaxMatch + 1> make_length_codes() {
  std::array<LengthCode, kMaxMatch + 1> codes{};
  for (int c = 0; c < 29; ++c) {
    const int span = c == 28 ? 1 : (1 << kLengthExtra[c]);
    for (int k = 0; k < span && kLengthBase[c] + k <= static_cast<int>(kMaxMatch); ++k) {
      codes[kLengthBase[c] + k] = {static_cast<uint16_t>(257 + c), kLengthExtra[c], static_cast<uint16_t>(k)};
    }
  }
  return codes;
}
constexpr auto kLengthCodes = make_length_codes();

struct DistanceCode {
  uint8_t symbol;
  uint8_t extra_bits;
  uint16_t extra;
};

DistanceCode distance_code(uint32_t d) {
  if (d <= 4) return {static_cast<uint8_t>(d - 1), 0, 0};
  const uint32_t d1 = d - 1;
  const int log = std::bit_width(d1) - 1;
  const int bits = log - 1;
  return {static_cast<uint8_t>(2 * log + ((d1 >> bits) & 1)), static_cast<uint8_t>(bits),
          static_cast<uint16_t>(d1 & ((1u << bits) - 1))};
}

// Huffman code lengths for `freq`, none longer than `limit`. Two symbols at
// least get a code, so the code is always complete.
void code_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
  std::array<uint32_t, kLitLen> f{};
  int used = 0;
  for (int s = 0; s < n; ++s) {
    f[s] = freq[s];
    used += f[s] != 0;
  }
  for (int s = 0; used < 2 && s < n; ++s) {
    if (f[s] == 0) {
      f[s] = 1;
      ++used;
    }
  }
  for (int shift = 0;; ++shift) {
    // Leaves sorted by weight; inner nodes come out of a second queue in
    // order of creation, which is also by weight.
    std::array<std::pair<uint32_t, int>, kLitLen> leaves{};
    int count = 0;
    for (int s = 0; s < n; ++s) {
      if (f[s]) leaves[count++] = {std::max<uint32_t>(1, f[s] >> shift), s};
    }
    std::sort(leaves.begin(), leaves.begin() + count);
    std::array<uint32_t, kLitLen> weight{};
    std::array<int, 2 * kLitLen> parent{};
    int leaf = 0, inner = 0, made = 0;
    auto take = [&]() {
      if (leaf < count && (inner == made || leaves[leaf].first <= weight[inner])) return leaf++;
      return count + inner++;
    };
    auto weight_of = [&](int node) { return node < count ? leaves[node].first : weight[node - count]; };
    while (made < count - 1) {
      const int a = take();
      const int b = take();
      weight[made] = weight_of(a) + weight_of(b);
      parent[a] = parent[b] = count + made;
      ++made;
    }
    // Depth of each inner node from the root (the last one made), then of each leaf.
    std::array<uint8_t, kLitLen> depth{};
    depth[made - 1] = 0;
    for (int i = made - 2; i >= 0; --i) depth[i] = depth[parent[count + i] - count] + 1;
    int longest = 0;
    std::fill(lengths, lengths + n, 0);
    for (int i = 0; i < count; ++i) {
      const int d = depth[parent[i] - count] + 1;
      lengths[leaves[i].second] = static_cast<uint8_t>(d);
      longest = std::max(longest, d);
    }
    if (longest <= limit) return;
  }
}

// Canonical codes, bit-reversed for writing from the low bit up.
void canonical_codes(const uint8_t* lengths, int n, uint16_t* codes) {
  std::array<uint16_t, 16> count{};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::array<uint16_t, 16> next{};
  uint16_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (!len) continue;
    uint16_t c = next[len]++;
    uint16_t reversed = 0;
    for (int b = 0; b < len; ++b) reversed = static_cast<uint16_t>((reversed << 1) | ((c >> b) & 1));
    codes[s] = reversed;
  }
}

class BitWriter {
 public:
  // `expected`: about the largest the output gets (an incompressible picture).
  BitWriter(std::vector<uint8_t>& out, size_t expected) : out_(out), at_(out.size()), expected_(expected) {}
  // Room for `bytes` more bytes (plus the 8 a write may spill).
  void reserve(size_t bytes) {
    const size_t need = at_ + bytes + 8;
    if (out_.size() >= need) return;
    if (out_.capacity() < need) {
      // The capacity doubles; near the expected size it goes there at once,
      // so that no later doubling copies a stream about the picture's size.
      size_t capacity = std::max(need, 2 * out_.capacity());
      if (capacity < expected_ && 2 * capacity > expected_) capacity = expected_;
      out_.reserve(capacity);
    }
    out_.resize(need);
  }
  void put(uint64_t bits, int count) {
    acc_ |= bits << fill_;
    fill_ += count;
    if (fill_ >= 32) {
      const uint32_t low = static_cast<uint32_t>(acc_);
      std::memcpy(out_.data() + at_, &low, 4);
      at_ += 4;
      acc_ >>= 32;
      fill_ -= 32;
    }
  }
  void align() {
    while (fill_ > 0) {
      out_[at_++] = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      fill_ = std::max(0, fill_ - 8);
    }
  }
  void finish() {
    align();
    out_.resize(at_);
  }

 private:
  std::vector<uint8_t>& out_;
  size_t at_;
  size_t expected_;
  uint64_t acc_ = 0;
  int fill_ = 0;
};

constexpr std::array<uint8_t, kCodeLen> kCodeLenOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

void write_block(BitWriter& w, const uint32_t* tokens, size_t n, bool last) {
  std::array<uint32_t, kLitLen> lit_freq{};
  std::array<uint32_t, kDist> dist_freq{};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = tokens[i];
    if (t & kMatch) {
      ++lit_freq[kLengthCodes[(t >> 16) & 0x1ff].symbol];
      ++dist_freq[distance_code(t & 0xffff).symbol];
    } else {
      ++lit_freq[t];
    }
  }
  lit_freq[256] = 1;
  std::array<uint8_t, kLitLen> lit_len{};
  code_lengths(lit_freq.data(), kLitLen, 15, lit_len.data());
  std::array<uint8_t, kDist> dist_len{};
  code_lengths(dist_freq.data(), kDist, 15, dist_len.data());
  int nlit = kLitLen;
  while (nlit > 257 && lit_len[nlit - 1] == 0) --nlit;
  int ndist = kDist;
  while (ndist > 1 && dist_len[ndist - 1] == 0) --ndist;
  std::array<uint8_t, kLitLen + kDist> lengths{};
  std::copy(lit_len.begin(), lit_len.begin() + nlit, lengths.begin());
  std::copy(dist_len.begin(), dist_len.begin() + ndist, lengths.begin() + nlit);

  // The code lengths, run-length coded: (symbol, extra bits value).
  std::array<std::pair<uint8_t, uint8_t>, kLitLen + kDist> rle{};
  int nrle = 0;
  std::array<uint32_t, kCodeLen> cl_freq{};
  const int total = nlit + ndist;
  for (int i = 0; i < total;) {
    const uint8_t len = lengths[i];
    int run = 1;
    while (i + run < total && lengths[i + run] == len) ++run;
    int left = run;
    if (len == 0) {
      while (left >= 11) {
        const int k = std::min(left, 138);
        rle[nrle++] = {18, static_cast<uint8_t>(k - 11)};
        left -= k;
      }
      if (left >= 3) {
        rle[nrle++] = {17, static_cast<uint8_t>(left - 3)};
        left = 0;
      }
    } else {
      rle[nrle++] = {len, 0};
      --left;
      while (left >= 3) {
        const int k = std::min(left, 6);
        rle[nrle++] = {16, static_cast<uint8_t>(k - 3)};
        left -= k;
      }
    }
    while (left-- > 0) rle[nrle++] = {len, 0};
    i += run;
  }
  for (int i = 0; i < nrle; ++i) ++cl_freq[rle[i].first];
  std::array<uint8_t, kCodeLen> cl_len{};
  code_lengths(cl_freq.data(), kCodeLen, 7, cl_len.data());
  std::array<uint16_t, kCodeLen> cl_code{};
  canonical_codes(cl_len.data(), kCodeLen, cl_code.data());
  int nclen = kCodeLen;
  while (nclen > 4 && cl_len[kCodeLenOrder[nclen - 1]] == 0) --nclen;

  std::array<uint16_t, kLitLen> lit_code{};
  canonical_codes(lit_len.data(), kLitLen, lit_code.data());
  std::array<uint16_t, kDist> dist_code{};
  canonical_codes(dist_len.data(), kDist, dist_code.data());

  w.reserve(n * 6 + 1024);
  w.put(last ? 1 : 0, 1);
  w.put(2, 2);
  w.put(nlit - 257, 5);
  w.put(ndist - 1, 5);
  w.put(nclen - 4, 4);
  for (int i = 0; i < nclen; ++i) w.put(cl_len[kCodeLenOrder[i]], 3);
  for (int i = 0; i < nrle; ++i) {
    const auto [sym, extra] = rle[i];
    w.put(cl_code[sym], cl_len[sym]);
    if (sym == 16) w.put(extra, 2);
    if (sym == 17) w.put(extra, 3);
    if (sym == 18) w.put(extra, 7);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = tokens[i];
    if (t & kMatch) {
      const LengthCode lc = kLengthCodes[(t >> 16) & 0x1ff];
      w.put(lit_code[lc.symbol], lit_len[lc.symbol]);
      w.put(lc.extra, lc.extra_bits);
      const DistanceCode dc = distance_code(t & 0xffff);
      w.put(dist_code[dc.symbol], dist_len[dc.symbol]);
      w.put(dc.extra, dc.extra_bits);
    } else {
      w.put(lit_code[t], lit_len[t]);
    }
  }
  w.put(lit_code[256], lit_len[256]);
}

// How many bytes from `a` equal those from `b`, up to `limit`.
inline uint32_t common(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + (std::countr_zero(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The tokens of a row's bytes from `at` up to below `to`: each byte from the
// row above (one stream row back) or the pixel before when a run of at least
// kMinMatch bytes starts there, else the byte itself. `s` and `above` point
// at byte `at`; the 4 bytes before it are readable when at >= 4, and the
// bytes up to the row's end or to + kMaxMatch, whichever comes first. The
// last copy may run past `to`.
struct Run {
  size_t tokens = 0;
  size_t literals = 0;
  size_t end = 0;  // the byte after the last one covered
};
Run tokenize(const uint8_t* s, const uint8_t* above, size_t at, size_t to, size_t row, uint32_t stride,
             uint32_t* out) {
  Run run;
  size_t i = 0;
  while (at + i < to) {
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, row - at - i));
    uint32_t best = 0, dist = 0;
    if (at + i >= 4) {
      best = common(s + i, s + i - 4, limit);
      dist = 4;
    }
    if (above && best < limit) {
      const uint32_t up = common(s + i, above + i, limit);
      if (up > best) {
        best = up;
        dist = stride;
      }
    }
    if (best >= kMinMatch) {
      out[run.tokens++] = kMatch | (best << 16) | dist;
      i += best;
    } else {
      out[run.tokens++] = s[i++];
      ++run.literals;
    }
  }
  run.end = at + i;
  return run;
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The bytes `from` up to below `to` of the row `r` with filter `f` (1 Sub,
// 4 Paeth; `prev` the row above).
void filter_span(uint8_t f, const uint8_t* r, const uint8_t* prev, size_t from, size_t to, uint8_t* out) {
  size_t i = from;
  if (f == 1) {
    for (; i < std::min<size_t>(4, to); ++i) *out++ = r[i];
    for (; i < to; ++i) *out++ = static_cast<uint8_t>(r[i] - r[i - 4]);
    return;
  }
  for (; i < std::min<size_t>(4, to); ++i) *out++ = static_cast<uint8_t>(r[i] - prev[i]);
  for (; i < to; ++i) *out++ = static_cast<uint8_t>(r[i] - paeth(r[i - 4], prev[i], prev[i - 4]));
}

// A rough cost in bits of a filtered row's tokens: a copy about 20 bits, a
// literal the fewer the nearer it is to 0.
size_t estimate_filtered(const uint32_t* t, size_t n) {
  size_t bits = 0;
  for (size_t i = 0; i < n; ++i) {
    if (t[i] & kMatch) {
      bits += 20;
    } else {
      const int v = static_cast<int8_t>(t[i]);
      bits += 2 + std::bit_width(static_cast<unsigned>(v < 0 ? -v : v));
    }
  }
  return bits;
}

// Rows longer than kPiece, which are also too long for the row above to be
// in reach: each is coded a piece at a time, once for each filter it may
// take (chosen as for a narrow row) and once more to send it.
class WideRows {
 public:
  WideRows(size_t row, uint32_t stride)
      : row_(row), stride_(stride), scratch_(kPiece), piece_(4 + kPiece + kMaxMatch) {}

  // The filter for the row `r` (`prev` the one above, or null).
  uint8_t choose(const uint8_t* r, const uint8_t* prev) {
    const auto scratch = [this] { return scratch_.data(); };
    size_t count = 0, literals = 0;
    each_piece(0, r, prev, scratch, [&](const uint8_t*, const uint32_t*, const Run& run) {
      count += run.tokens;
      literals += run.literals;
    });
    uint8_t filter = 0;
    if (literals * 4 <= row_) return filter;
    size_t best_bits = (count - literals) * 20 + literals * 8;
    for (uint8_t f : {uint8_t{1}, uint8_t{4}}) {
      if (f == 4 && !prev) continue;
      size_t bits = 0;
      each_piece(f, r, prev, scratch, [&](const uint8_t*, const uint32_t* t, const Run& run) {
        bits += estimate_filtered(t, run.tokens);
      });
      if (bits < best_bits) {
        best_bits = bits;
        filter = f;
      }
    }
    return filter;
  }

  // For each piece of the row `r` with filter `f`: tokenizes it into
  // where() and calls take(its bytes, its tokens, its run).
  template <class Where, class Take>
  void each_piece(uint8_t f, const uint8_t* r, const uint8_t* prev, Where where, Take take) {
    for (size_t at = 0; at < row_;) {
      const size_t to = std::min(row_, at + kPiece);
      const uint8_t* s = r + at;
      if (f != 0) {
        // The filtered bytes a piece reads: 4 before it, and as far as a copy may run.
        const size_t from = at >= 4 ? at - 4 : 0;
        filter_span(f, r, prev, from, std::min(row_, to + kMaxMatch), piece_.data());
        s = piece_.data() + (at - from);
      }
      uint32_t* out = where();
      const Run run = tokenize(s, nullptr, at, to, row_, stride_, out);
      take(s, out, run);
      at = run.end;
    }
  }

 private:
  size_t row_;
  uint32_t stride_;
  std::vector<uint32_t> scratch_;
  std::vector<uint8_t> piece_;
};

}  // namespace

void deflate_png_rows(std::vector<uint8_t>& out, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  const size_t row = size_t{width} * 4;
  const size_t stride = row + 1;  // a row in the stream: its filter byte, then the pixels
  const bool reach_up = stride <= kWindow;
  const bool wide = row > kPiece;
  out.push_back(0x78);
  out.push_back(0x01);
  BitWriter w(out, out.size() + rgba.size() + rgba.size() / 16 + 4096);
  // A row (or a wide row's piece) starts with fewer than kBlockTokens tokens
  // in the block and adds at most one per byte.
  std::vector<uint32_t> tokens(kBlockTokens + (wide ? kPiece : stride));
  size_t n = 0;
  uint32_t adler = 1;
  const auto flush = [&] {
    if (n >= kBlockTokens) {
      write_block(w, tokens.data(), n, false);
      n = 0;
    }
  };
  if (wide) {
    WideRows rows(row, static_cast<uint32_t>(stride));
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* r = rgba.data() + row * y;
      const uint8_t* prev = y > 0 ? r - row : nullptr;
      const uint8_t filter = rows.choose(r, prev);
      flush();
      tokens[n++] = filter;
      adler = libdeflate_adler32(adler, &filter, 1);
      size_t at = 0;
      const auto where = [&] {
        flush();
        return tokens.data() + n;
      };
      rows.each_piece(filter, r, prev, where, [&](const uint8_t* s, const uint32_t*, const Run& run) {
        n += run.tokens;
        adler = libdeflate_adler32(adler, s, run.end - at);
        at = run.end;
      });
    }
  } else {
    std::vector<uint32_t> trial_tokens(row);
    std::vector<uint8_t> filtered_rows(3 * row);
    // Three filtered rows: the one being tried, the best so far, and the one
    // that went into the stream last (which the next row may copy from).
    uint8_t* trial = filtered_rows.data();
    uint8_t* chosen = trial + row;
    uint8_t* kept = chosen + row;
    const uint8_t* above = nullptr;  // the previous row as it went into the stream
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* r = rgba.data() + row * y;
      flush();
      uint32_t* t = tokens.data() + n;
      Run run = tokenize(r, reach_up ? above : nullptr, 0, row, row, static_cast<uint32_t>(stride), t + 1);
      size_t count = run.tokens;
      uint8_t filter = 0;
      // Rows that the copies do not cover (pictures, gradients) are tried
      // again with the Sub and with the Paeth filter; the cheapest is sent.
      if (run.literals * 4 > row) {
        size_t best_bits = (count - run.literals) * 20 + run.literals * 8;
        const uint8_t* prev = y > 0 ? r - row : nullptr;
        for (uint8_t f : {uint8_t{1}, uint8_t{4}}) {
          if (f == 4 && !prev) continue;
          filter_span(f, r, prev, 0, row, trial);
          const Run tried = tokenize(trial, reach_up ? above : nullptr, 0, row, row, static_cast<uint32_t>(stride),
                                     trial_tokens.data());
          const size_t bits = estimate_filtered(trial_tokens.data(), tried.tokens);
          if (bits < best_bits) {
            best_bits = bits;
            std::memcpy(t + 1, trial_tokens.data(), tried.tokens * sizeof(uint32_t));
            count = tried.tokens;
            filter = f;
            std::swap(trial, chosen);
          }
        }
      }
      t[0] = filter;
      n += count + 1;
      const uint8_t* sent = r;
      if (filter != 0) {
        sent = chosen;
        std::swap(chosen, kept);
      }
      adler = libdeflate_adler32(adler, &filter, 1);
      adler = libdeflate_adler32(adler, sent, row);
      above = sent;
    }
  }
  write_block(w, tokens.data(), n, true);
  w.finish();
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
}

}  // namespace pelmoran
