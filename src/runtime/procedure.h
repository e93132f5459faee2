// An entry of the procedure table: an exported procedure's upper-case name, an adapter
// from positional arguments, and its number of formal parameters.
#pragma once

#include <type_traits>
#include <utility>

#include "runtime/value.h"
#include "runtime/vars.h"

namespace kx {

// Arguments arrive positionally; a by-reference parameter writes back into args.
using Invoker = Value (*)(Args& args);

struct Procedure {
  const char* name;
  int params;
  Invoker invoke;
};

namespace detail {
template <class T>
inline constexpr bool kByRef = std::is_same_v<T, Value&>;

template <auto Fn, class... P, size_t... I>
Value invokeWith(Args& args, std::index_sequence<I...>) {
  if (args.size() < sizeof...(P)) args.resize(sizeof...(P));
  rt::Frame frame;  // every exported procedure opens a frame for its privates
  return Fn(static_cast<std::conditional_t<kByRef<P>, Value&, Value>>(args[I])...);
}

template <auto Fn, class R, class... P>
constexpr Invoker adapt(R (*)(P...)) {
  return [](Args& args) -> Value {
    return invokeWith<Fn, P...>(args, std::index_sequence_for<P...>{});
  };
}

template <class R, class... P>
constexpr int arity(R (*)(P...)) {
  return sizeof...(P);
}
}  // namespace detail

// KX_PROC(FI_SERVER_PARSIRAJ) gives the table entry with the name spelt as the function.
// Names that C++ reserves get one fixed spelling, and the table keeps the exported name:
// a leading "_" or "__" is written "X_" (__DB_PUT is X_DB_PUT, _ZADAJ is X_ZADAJ), and a
// "__" inside a name is written "_X_" (ADS__OPEN is ADS_X_OPEN):
// KX_PROC_AS("__DB_PUT", X_DB_PUT).
#define KX_PROC(fn) \
  ::kx::Procedure { #fn, ::kx::detail::arity(&fn), ::kx::detail::adapt < &fn>(&fn) }
#define KX_PROC_AS(name, fn) \
  ::kx::Procedure { name, ::kx::detail::arity(&fn), ::kx::detail::adapt<&fn>(&fn) }

}  // namespace kx
