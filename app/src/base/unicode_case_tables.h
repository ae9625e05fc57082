#pragma once
// The case tables generated at build time (gen_unicode_case.py); read through
// base/unicode_case.h.
#include <span>

namespace pelmoran::unicode_tables {

// A full case mapping: up to three code points, unused cells 0.
struct CaseMapping {
  char32_t from;
  char32_t to[3];
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted by `from` and by `first`.
extern const std::span<const CaseMapping> lower;
extern const std::span<const CaseMapping> upper;
extern const std::span<const CodeRange> cased;
extern const std::span<const CodeRange> case_ignorable;

}  // namespace pelmoran::unicode_tables
