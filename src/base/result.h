// Errors as values: a command body or a step returns either its value or one error text.
#ifndef ORVEL_BASE_RESULT_H_
#define ORVEL_BASE_RESULT_H_

#include <string>
#include <utility>
#include <variant>

namespace orvel {

// The failure side of a Result: one text, exactly as the page will receive it.
struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

// Holds a T or an Error. Cheap to move; copying copies the held value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// A step that yields nothing on success.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace orvel

#endif  // ORVEL_BASE_RESULT_H_
