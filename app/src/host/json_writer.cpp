/*
 * Writes a Json value as compact JSON text by recursing through objects and arrays. Strings are
 * first made valid UTF-8 and then escaped. Doubles are rebuilt from the shortest scientific digits
 * of std::to_chars into nlohmann's plain or exponent layout.
 */
#include "host/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace host {

namespace {

// A double's shortest digits (std::to_chars), laid out as nlohmann lays out
// its own: plain from 1e-4 up to below 1e15 with ".0" on whole values, else
// d.ddde+XX.
void write_double(std::string& out, double value) {
  // NaN and the infinities have no JSON form and become null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The sign is written apart, so -0.0 comes out as "-0.0".
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (value == 0) {
    out += "0.0";
    return;
  }
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) {
    out += "null";
    return;
  }
  // "d.ddde+XX": the digits and the power of ten of the first one.
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(end - buf)));
  // "1.25e+02" gives digits "125" and exponent 2; a single digit such as "1e+02" has no point to
  // skip.
  std::string digits(1, buf[0]);
  if (buf + 1 < e) digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
  // Whole values: 1.25e2 has k=3 and n=3, giving "125.0"; 1e2 pads to "100.0".
  if (k <= n && n <= 15) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 15) {
    out.append(digits, 0, static_cast<size_t>(n));
    out += '.';
    out.append(digits, static_cast<size_t>(n));
  } else if (-4 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const int x = n - 1;
    out += x < 0 ? "e-" : "e+";
    const int a = x < 0 ? -x : x;
    // The exponent always has at least two digits.
    if (a < 10) out += '0';
    out += std::to_string(a);
  }
}

void write_string(std::string& out, const std::string& raw) {
  // Valid text is used as it stands; otherwise the lossy copy with U+FFFD in place of each bad
  // sequence is written.
  const std::string lossy = pelmoran::is_valid_utf8(raw) ? std::string() : pelmoran::utf8_lossy(raw);
  const std::string& text = lossy.empty() ? raw : lossy;
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void write(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      // Members come out in the Json object's own iteration order.
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        write(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: write_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); return;
    case Json::value_t::number_float: write_double(out, value.get<double>()); return;
    // Discarded and binary values have no JSON text, so they are written as null like a true null.
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out += "null"; return;
  }
}

}  // namespace

std::string write_json(const Json& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace host
