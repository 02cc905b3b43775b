// Errors are values: a fallible operation returns an Error (empty on success) or a Result<T>.
// Nothing is thrown across components; exceptions of third-party code stop at the boundary
// of the component that calls it and come out as an Error with the library's own text.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace parivex {

class Error {
 public:
  Error() = default;  // success
  explicit Error(std::string message) : message_(std::move(message)) {
    if (message_.empty()) message_ = "unknown error";
  }

  // True when this holds a failure: `if (Error e = Save()) log(e.Message());`
  explicit operator bool() const { return !message_.empty(); }
  bool Ok() const { return message_.empty(); }
  const std::string& Message() const { return message_; }

  // "context: message", the way log lines and nested failures read.
  Error Wrap(std::string_view context) const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
};

// A value or the Error that explains its absence.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {       // NOLINT: implicit by design
    assert(!std::get<Error>(v_).Ok() && "a Result built from an Error must hold a failure");
  }

  bool Ok() const { return v_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  T& Value() & { return std::get<0>(v_); }
  const T& Value() const& { return std::get<0>(v_); }
  T&& Value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }

  // The failure; an empty Error when the result holds a value.
  Error Err() const { return Ok() ? Error() : std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace parivex
