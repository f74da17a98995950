// A value or the reason there is none. Every reader and the converter return one of
// these instead of throwing, so that callers decide what an error means for them.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tambrilo::rol2cmf {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  static Result Failure(std::string why) {
    Result r;
    r.error_ = std::move(why);
    return r;
  }
  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const T& Value() const { return *value_; }
  T& Value() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  const std::string& Error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

// The value of an operation that gives nothing but whether it worked: Result<Done>.
struct Done {};

}  // namespace tambrilo::rol2cmf
