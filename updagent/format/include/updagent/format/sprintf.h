// Printf-style message formatting with the update service's verbs:
//   %s a text (an error as its text), %d a whole number, %t true/false,
//   %x lower-case hexadecimal, %f/%e/%g numbers with fractions, %% a percent sign,
//   %v the default text form: numbers in decimal, texts as they are, errors as
//   their text, absent values as <nil>, lists as "[a b c]", maps as
//   "map[k:v]", time spans as "1h12m5s", records as "{v1 v2}".
// Flags "-", "+", " ", "0", "#", a width and a precision work as in C.
// A verb that does not suit its value prints "%!d(value)"; a missing value
// "%!d(MISSING)"; surplus values "%!(EXTRA value)".
//
// Extension: specialise Formatter<T> for a type of your own, or give it a
// `std::string String() const` (used for %v and %s). Stateless: thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "updagent/error.h"
#include "updagent/format/duration.h"
#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::format {

struct Spec {
  char verb = 'v';
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int precision = -1;
};

// Specialise with `static void Append(std::string& out, const Spec& spec, const T& value)`.
template <class T>
struct Formatter;

namespace detail {
void AppendPadded(std::string& out, const Spec& spec, std::string_view text);
void AppendText(std::string& out, const Spec& spec, std::string_view text);
void AppendSigned(std::string& out, const Spec& spec, std::int64_t value);
void AppendUnsigned(std::string& out, const Spec& spec, std::uint64_t value);
void AppendFloat(std::string& out, const Spec& spec, double value, int bits);
void AppendBool(std::string& out, const Spec& spec, bool value);
void AppendNil(std::string& out, const Spec& spec);
// "%!d(text)" for a verb that does not suit the value.
void AppendBadVerb(std::string& out, const Spec& spec, std::string_view valueText);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsByteVector : std::false_type {};
template <class A>
struct IsByteVector<std::vector<std::uint8_t, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

template <class T>
concept Stringer = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasFormatter = requires(std::string& out, const Spec& spec, const T& t) { Formatter<T>::Append(out, spec, t); };

template <class T>
void AppendValue(std::string& out, const Spec& spec, const T& value);

template <class T>
void AppendRecord(std::string& out, const Spec& spec, const T& value) {
  out += '{';
  bool first = true;
  ForEachField<T>([&](const auto& field) {
    if (!first) out += ' ';
    first = false;
    AppendValue(out, spec, field.Of(value));
  });
  out += '}';
}

// [a b c]; byte vectors under %s and %x as their bytes.
template <class T>
void AppendVector(std::string& out, const Spec& spec, const T& value) {
  using E = typename T::value_type;
  if constexpr (std::is_same_v<E, std::uint8_t>) {
    if (spec.verb == 's' || spec.verb == 'x') {
      return AppendValue(out, spec, std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    }
  }
  out += '[';
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i) out += ' ';
    AppendValue(out, spec, static_cast<const E&>(value[i]));
  }
  out += ']';
}

// map[k:v k:v] in the map's order.
template <class T>
void AppendMap(std::string& out, const Spec& spec, const T& value) {
  out += "map[";
  bool first = true;
  for (const auto& [k, v] : value) {
    if (!first) out += ' ';
    first = false;
    AppendValue(out, spec, k);
    out += ':';
    AppendValue(out, spec, v);
  }
  out += ']';
}

template <class T>
void AppendValue(std::string& out, const Spec& spec, const T& value) {
  if constexpr (HasFormatter<T>) {
    Formatter<T>::Append(out, spec, value);
  } else if constexpr (std::is_same_v<T, Error>) {
    if (!value) return AppendNil(out, spec);
    if (spec.verb == 'v' || spec.verb == 's') return AppendText(out, spec, value.Text());
    AppendBadVerb(out, spec, value.Text());
  } else if constexpr (std::is_same_v<T, bool>) {
    AppendBool(out, spec, value);
  } else if constexpr (std::is_enum_v<T>) {
    AppendValue(out, spec, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    AppendSigned(out, spec, value);
  } else if constexpr (std::is_integral_v<T>) {
    AppendUnsigned(out, spec, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendFloat(out, spec, static_cast<double>(value), sizeof(T) == 4 ? 32 : 64);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    AppendText(out, spec, std::string_view(value));
  } else if constexpr (std::is_null_pointer_v<T>) {
    AppendNil(out, spec);
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    if (!value) return AppendNil(out, spec);
    if constexpr (IsSharedPtr<T>::value) {
      if constexpr (Record<typename T::element_type>) out += '&';
    }
    AppendValue(out, spec, *value);
  } else if constexpr (IsDuration<T>::value) {
    if (spec.verb == 'v' || spec.verb == 's') return AppendText(out, spec, FormatDuration(value));
    AppendValue(out, spec, std::chrono::duration_cast<std::chrono::nanoseconds>(value).count());
  } else if constexpr (IsVector<T>::value) {
    AppendVector(out, spec, value);
  } else if constexpr (IsMap<T>::value) {
    AppendMap(out, spec, value);
  } else if constexpr (Stringer<T>) {
    if (spec.verb == 'v' || spec.verb == 's') return AppendText(out, spec, value.String());
    AppendBadVerb(out, spec, value.String());
  } else if constexpr (Record<T>) {
    AppendRecord(out, spec, value);
  } else {
    static_assert(!sizeof(T*), "no text form for this type: specialise updagent::format::Formatter");
  }
}

}  // namespace detail

// One value handed to Vsprintf: a reference that lives as long as the call.
class Arg {
 public:
  template <class T>
  explicit Arg(const T& value) : value_(&value), append_(&AppendAs<T>) {}
  void Append(std::string& out, const Spec& spec) const { append_(out, spec, value_); }

 private:
  template <class T>
  static void AppendAs(std::string& out, const Spec& spec, const void* p) {
    if constexpr (std::is_array_v<T>) {
      detail::AppendValue(out, spec, std::string_view(static_cast<const char*>(p)));
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
      const char* s = *static_cast<const T*>(p);
      if (s) detail::AppendValue(out, spec, std::string_view(s));
      else detail::AppendNil(out, spec);
    } else {
      detail::AppendValue(out, spec, *static_cast<const T*>(p));
    }
  }

  const void* value_;
  void (*append_)(std::string&, const Spec&, const void*);
};

std::string Vsprintf(std::string_view format, const Arg* args, std::size_t count);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  const std::array<Arg, sizeof...(A)> list{Arg(args)...};
  return Vsprintf(format, list.data(), list.size());
}

// The value's default text form (%v).
template <class T>
std::string ToString(const T& value) {
  return Sprintf("%v", value);
}

// An error whose text is the formatted message.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  return Error(Sprintf(format, args...));
}

// "formatted message: cause", keeping the cause in the chain.
template <class... A>
Error Wrapf(const Error& cause, std::string_view format, const A&... args) {
  return Error::Wrap(Sprintf(format, args...), cause);
}

}  // namespace updagent::format
