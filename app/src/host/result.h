/*
 * Gives every fallible operation one shape. Result<T> holds either a T at variant index 0 or an
 * Error at index 1. Status holds only a failure flag and its text. Both are [[nodiscard]] and test
 * true exactly when ok(), and fail() builds the Error that converts implicitly into either.
 */
#pragma once
// A value or an error text: the shape of every fallible operation in the program.
#include <string>
#include <utility>
#include <variant>

namespace host {

struct Error {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // value() and error() use std::get, which throws std::bad_variant_access when the other
  // alternative is held, so ok() must be checked first.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> v_;
};

// Success without a value, or an error text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  // A Status built from an Error is always failed, even when the text is empty.
  Status(Error error) : failed_(true), error_(std::move(error.text)) {}
  static Status success() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace host
