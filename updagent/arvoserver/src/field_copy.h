// Copies a record into its twin: the two declare the same fields, of the same
// types, in the same order (checked at compile time); keys may differ.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "updagent/format/record.h"

namespace updagent::arvoserver {

template <format::Record To, format::Record From>
void CopyFields(const From& from, To& to) {
  constexpr auto fromFields = From::JsonFields();
  constexpr auto toFields = To::JsonFields();
  constexpr std::size_t count = std::tuple_size_v<decltype(fromFields)>;
  static_assert(count == std::tuple_size_v<decltype(toFields)>, "twin records differ in their number of fields");
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    static_assert((std::is_same_v<typename std::tuple_element_t<I, decltype(fromFields)>::MemberType,
                                  typename std::tuple_element_t<I, decltype(toFields)>::MemberType> &&
                   ...),
                  "twin records differ in a field's type");
    ((std::get<I>(toFields).Of(to) = std::get<I>(fromFields).Of(from)), ...);
  }(std::make_index_sequence<count>{});
}

template <format::Record To, format::Record From>
To Twin(const From& from) {
  To to{};
  CopyFields(from, to);
  return to;
}

}  // namespace updagent::arvoserver
