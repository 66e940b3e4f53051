// A small expected-like result type: g++ 12 ships no std::expected.
#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvex {

// Wraps an error so that `return Err{...};` reads unambiguously even when T and E are the same type.
template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class Result;

namespace result_detail {
template <class U>
struct is_err : std::false_type {};
template <class G>
struct is_err<Err<G>> : std::true_type {};
template <class U>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<Result<T, E>> : std::true_type {};
}  // namespace result_detail

template <class T, class E = std::string>
class Result {
 public:
  using value_type = T;
  using error_type = E;

  // Implicit from a value so that `return session;` works in functions returning Result.
  Result(const T& value) : state_(std::in_place_index<0>, value) {}  // NOLINT(google-explicit-constructor)
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  // Anything T can be made from, as std::expected allows (`return std::nullopt;`, `return "text";`).
  template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                          !result_detail::is_err<std::decay_t<U>>::value &&
                                          !result_detail::is_result<std::decay_t<U>>::value,
                                      int> = 0>
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT
  template <class G, std::enable_if_t<std::is_constructible_v<E, G>, int> = 0>
  Result(Err<G> e) : state_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT

  static Result ok(T value) { return Result(std::move(value)); }
  static Result err(E error) { return Result(Err<E>{std::move(error)}); }

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // Reading the wrong side is a programming error: end the process rather than carry on.
  T& value() & { check(true); return std::get<0>(state_); }
  const T& value() const& { check(true); return std::get<0>(state_); }
  T&& value() && { check(true); return std::get<0>(std::move(state_)); }
  const E& error() const& { check(false); return std::get<1>(state_); }
  E&& error() && { check(false); return std::get<1>(std::move(state_)); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  void check(bool want_value) const {
    if (has_value() != want_value) std::abort();
  }
  std::variant<T, E> state_;
};

template <class E>
class Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G, std::enable_if_t<std::is_constructible_v<E, G>, int> = 0>
  Result(Err<G> e) : error_(E(std::move(e.error))), failed_(true) {}  // NOLINT

  static Result ok() { return Result(); }
  static Result err(E error) { return Result(Err<E>{std::move(error)}); }

  bool has_value() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const {
    if (failed_) std::abort();
  }
  const E& error() const& {
    if (!failed_) std::abort();
    return error_;
  }
  E&& error() && {
    if (!failed_) std::abort();
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace corvex
