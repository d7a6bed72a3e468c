// What the program's own fallible functions return: success (with the value, for Result<T>)
// or the reason it failed, in words fit for the user or the log. A caller cannot drop it
// unread by accident; `(void)` says it is dropped on purpose.
//
//   Result<> Write(...);            return {};  or  return Failure{"cannot write " + path};
//   Result<Link> Parse(...);        return link; or  return Failure{"no date"};
//   if (Result<> written = Write(...); !written) Show(written.Reason());
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kestrune {

// A failure on its way into any Result.
struct Failure {
  std::string reason;
};

template <typename T = void>
class [[nodiscard]] Result {
 public:
  // Implicit, so that a function returns its value or a Failure as it stands.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.reason)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // The value; only when Ok.
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  // Why it failed; empty when Ok.
  const std::string& Reason() const {
    static const std::string kNone;
    return Ok() ? kNone : std::get<1>(state_);
  }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : ok_(false), reason_(std::move(failure.reason)) {}

  bool Ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& Reason() const { return reason_; }

 private:
  bool ok_ = true;
  std::string reason_;
};

}  // namespace kestrune
