#pragma once
// Errors are values. Every fallible operation returns Result<T, E>, which holds
// either the value or the error; nothing in the program throws across a
// module boundary for an expected failure (bad input, SQLite, I/O).
//
//   Result<int> parse(std::string_view s);
//   auto n = TRY(parse(text));        // returns the error to our caller
//
// TRY relies on GCC's statement expressions; the project builds with GCC.
//
// An error type with a text form declares `std::string error_text(const E&)`
// beside it (found by argument-dependent lookup); a Result whose error is text
// then takes such an error, or a whole Result carrying one, as it is:
//
//   Result<User> read(db::Connection& c) { auto row = TRY(c.query_row(...)); ... }
//
// turns a database error into its text on the way out. That is the only way
// an error becomes text.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavolyn {

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}
inline Err<std::string> err(const char* e) { return Err<std::string>{std::string(e)}; }

template <class T, class E>
class Result;

namespace detail {
template <class X>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<Result<T, E>> : std::true_type {};

// An error of type F becomes an E through its error_text.
template <class F, class E>
concept has_text_as = !std::is_constructible_v<E, F&&> && requires(const F& f) {
  { error_text(f) } -> std::convertible_to<E>;
};
}  // namespace detail

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& v) : v_(std::in_place_index<0>, v) {}  // NOLINT: implicit by design
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}  // NOLINT
  template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !detail::is_result<std::decay_t<U>>::value)
  Result(U&& v) : v_(std::in_place_index<0>, T(std::forward<U>(v))) {}  // NOLINT
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Err<F>&& e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT
  template <class F>
    requires std::is_constructible_v<E, const F&>
  Result(const Err<F>& e) : v_(std::in_place_index<1>, E(e.error)) {}  // NOLINT
  template <class F>
    requires detail::has_text_as<F, E>
  Result(Err<F>&& e) : v_(std::in_place_index<1>, E(error_text(e.error))) {}  // NOLINT
  template <class F>
    requires detail::has_text_as<F, E>
  Result(Result<T, F>&& other)  // NOLINT
      : v_(other.ok() ? std::variant<T, E>(std::in_place_index<0>, std::move(other).value())
                      : std::variant<T, E>(std::in_place_index<1>, E(error_text(other.error())))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // Turns the error into another type (for example a database error into text).
  template <class F>
  auto map_error(F&& f) && -> Result<T, std::decay_t<decltype(f(std::declval<E&&>()))>> {
    if (ok()) return std::move(*this).value();
    return err(f(std::move(*this).error()));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Err<F>&& e) : error_(E(std::move(e.error))), ok_(false) {}  // NOLINT
  template <class F>
    requires std::is_constructible_v<E, const F&>
  Result(const Err<F>& e) : error_(E(e.error)), ok_(false) {}  // NOLINT
  template <class F>
    requires detail::has_text_as<F, E>
  Result(Err<F>&& e) : error_(E(error_text(e.error))), ok_(false) {}  // NOLINT
  template <class F>
    requires detail::has_text_as<F, E>
  Result(Result<void, F>&& other) : ok_(other.ok()) {  // NOLINT
    if (!ok_) error_ = E(error_text(other.error()));
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  void value() const { assert(ok_); }
  E& error() & { assert(!ok_); return error_; }
  const E& error() const& { assert(!ok_); return error_; }
  E&& error() && { assert(!ok_); return std::move(error_); }

  template <class F>
  auto map_error(F&& f) && -> Result<void, std::decay_t<decltype(f(std::declval<E&&>()))>> {
    if (ok_) return {};
    return err(f(std::move(error_)));
  }

 private:
  E error_{};
  bool ok_ = true;
};

using Status = Result<void, std::string>;

namespace detail {
template <class R>
decltype(auto) take_value(R&& r) {
  if constexpr (std::is_void_v<typename std::decay_t<R>::value_type>) {
    return;
  } else {
    return std::move(r).value();
  }
}
}  // namespace detail

}  // namespace tavolyn

// Evaluates a Result; on error returns it (converted) from the enclosing
// function, else yields the value.
#define TRY(...)                                                       \
  ({                                                                   \
    auto&& tavolyn_try_result_ = (__VA_ARGS__);                        \
    if (!tavolyn_try_result_.ok())                                     \
      return ::tavolyn::err(std::move(tavolyn_try_result_).error());   \
    ::tavolyn::detail::take_value(std::move(tavolyn_try_result_));     \
  })
