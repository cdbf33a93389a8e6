// JSON reading and writing of update-service values and records.
//
// Records declare their fields once (see updagent/format/record.h); this
// header walks the declaration both ways:
//   Result<std::string> text = jsonkit::Marshal(record);       // standard escaping
//   Result<std::string> text = jsonkit::MarshalPlain(record);  // "<", ">", "&" left as they are
//   Error err = jsonkit::Unmarshal(bytes, record);
//
// Reading: keys match field keys exactly or else without regard to letter
// case; unknown keys are ignored; absent keys and null leave the field as it
// was; a value of the wrong type (a text for a number, a fraction or an
// out-of-range number for a whole-number field) is an error, and the other
// fields are still read. Writing: every field in declared order (kOmitEmpty
// fields left out when empty); absent optionals and shared pointers are null.
//
// Types: bool, integers (range-checked on reading), float (single precision,
// shortest form), double, std::string, format::Time (RFC 3339),
// std::vector<std::uint8_t> (base64), std::vector<T>, std::optional<T> (a list
// that may be null is std::optional<std::vector<T>>), std::shared_ptr<T>,
// std::map<std::string, T> (keys written sorted), records, and Json itself.
// Other types: specialise jsonkit::Codec<T> with
//   static void Write(Encoder&, const T&);
//   static void Read(Decoder&, const Json&, T&);
//
// Include this header only in .cpp files: it pulls in the JSON parser.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "updagent/error.h"
#include "updagent/format/record.h"
#include "updagent/format/sprintf.h"
#include "updagent/format/time.h"
#include "updagent/jsonkit/encoder.h"

namespace updagent::jsonkit {

// A parsed document; objects keep their keys in document order.
using Json = nlohmann::ordered_json;

template <class T>
struct Codec;

// Reading state: the first error and the field being read (for messages).
class Decoder {
 public:
  void Fail(Error error) {
    if (!error_) error_ = std::move(error);
  }
  // "json: cannot unmarshal <what> into Go struct field <field> of type <type>".
  void TypeError(const Json& value, std::string_view typeName);
  const Error& error() const { return error_; }
  std::string field;  // key path of the field being read, empty at the top

 private:
  Error error_;
};

Result<Json> Parse(std::string_view text);
// "string", "number 1.5", "bool", "array", "object" — how a value is named in type errors.
std::string DescribeJsonValue(const Json& value);

namespace detail {

using format::detail::IsByteVector;
using format::detail::IsMap;
using format::detail::IsOptional;
using format::detail::IsSharedPtr;
using format::detail::IsVector;

template <class T>
concept HasCodec = requires(Encoder& e, const T& t) { Codec<T>::Write(e, t); };

template <class T>
std::string TypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, float>) return "float32";
  else if constexpr (std::is_same_v<T, double>) return "float64";
  else if constexpr (std::is_integral_v<T>) return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, format::Time>) return "time.Time";
  else if constexpr (IsVector<T>::value) return "[]" + TypeName<typename T::value_type>();
  else if constexpr (IsOptional<T>::value) return TypeName<typename T::value_type>();
  else if constexpr (IsSharedPtr<T>::value) return "*" + TypeName<typename T::element_type>();
  else if constexpr (IsMap<T>::value) return "map[string]" + TypeName<typename T::mapped_type>();
  else return "struct";
}

template <class T>
bool IsEmpty(const T& v) {
  if constexpr (std::is_arithmetic_v<T>) return v == T{};
  else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsMap<T>::value) return v.empty();
  else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) return !v;
  else return false;
}

template <class T>
void Write(Encoder& e, const T& v);
// A parsed document written back with this encoder's rules (escapes, numbers).
void WriteJson(Encoder& e, const Json& json);

template <class T>
void WriteRecord(Encoder& e, const T& v) {
  e.Raw("{");
  bool first = true;
  format::ForEachField<T>([&](const auto& field) {
    const auto& member = field.Of(v);
    if ((field.flags & format::kOmitEmpty) && IsEmpty(member)) return;
    if (!first) e.Raw(",");
    first = false;
    e.String(field.key);
    e.Raw(":");
    Write(e, member);
  });
  e.Raw("}");
}

template <class T>
void Write(Encoder& e, const T& v) {
  if constexpr (HasCodec<T>) {
    Codec<T>::Write(e, v);
  } else if constexpr (std::is_same_v<T, Json>) {
    WriteJson(e, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    e.Bool(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    e.Float(static_cast<double>(v), sizeof(T) == 4 ? 32 : 64);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    e.Int(v);
  } else if constexpr (std::is_integral_v<T>) {
    e.Uint(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    e.String(v);
  } else if constexpr (std::is_same_v<T, format::Time>) {
    std::string text = v.FormatRFC3339Nano();
    if (text[0] == '-' || text[4] != '-') e.Fail(Error("Time.MarshalJSON: year outside of range [0,9999]"));
    e.String(text);
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    if (!v) return e.Null();
    Write(e, *v);
  } else if constexpr (IsByteVector<T>::value) {
    e.String(EncodeBase64(std::string_view(reinterpret_cast<const char*>(v.data()), v.size())));
  } else if constexpr (IsVector<T>::value) {
    e.Raw("[");
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) e.Raw(",");
      Write(e, static_cast<const typename T::value_type&>(v[i]));
    }
    e.Raw("]");
  } else if constexpr (IsMap<T>::value) {
    static_assert(std::is_same_v<typename T::key_type, std::string>, "map keys must be texts");
    e.Raw("{");
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) e.Raw(",");
      first = false;
      e.String(key);
      e.Raw(":");
      Write(e, value);
    }
    e.Raw("}");
  } else if constexpr (format::Record<T>) {
    WriteRecord(e, v);
  } else {
    static_assert(!sizeof(T*), "no JSON form for this type: specialise updagent::jsonkit::Codec");
  }
}

bool KeyEqualFold(std::string_view a, std::string_view b);

template <class T>
void Read(Decoder& d, const Json& j, T& v);

template <class T>
void ReadRecord(Decoder& d, const Json& j, T& v) {
  if (!j.is_object()) return d.TypeError(j, TypeName<T>());
  std::string outer = d.field;
  for (const auto& [key, value] : j.items()) {
    bool matched = false;
    auto tryField = [&](const auto& field, bool exact) {
      if (matched || (exact ? field.key != key : !KeyEqualFold(field.key, key))) return;
      matched = true;
      d.field = outer.empty() ? std::string(field.key) : outer + "." + std::string(field.key);
      Read(d, value, field.Of(v));
    };
    format::ForEachField<T>([&](const auto& field) { tryField(field, true); });
    format::ForEachField<T>([&](const auto& field) { tryField(field, false); });
  }
  d.field = outer;
}

template <class T>
void ReadInteger(Decoder& d, const Json& j, T& v) {
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      v = static_cast<T>(u);
      return;
    }
  } else if (j.is_number_integer()) {
    auto s = j.get<std::int64_t>();
    if (std::is_signed_v<T> ? (s >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                               s <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                            : s >= 0) {
      v = static_cast<T>(s);
      return;
    }
  }
  d.TypeError(j, TypeName<T>());
}

template <class T>
void Read(Decoder& d, const Json& j, T& v) {
  if constexpr (HasCodec<T>) {
    Codec<T>::Read(d, j, v);
  } else if constexpr (std::is_same_v<T, Json>) {
    v = j;
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    if (j.is_null()) {
      v = T{};
      return;
    }
    if (!v) {
      if constexpr (IsOptional<T>::value) v.emplace();
      else v = std::make_shared<typename T::element_type>();
    }
    Read(d, j, *v);
  } else if (j.is_null()) {
    if constexpr (IsMap<T>::value) v.clear();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_boolean()) v = j.get<bool>();
    else d.TypeError(j, TypeName<T>());
  } else if constexpr (std::is_integral_v<T>) {
    ReadInteger(d, j, v);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return d.TypeError(j, TypeName<T>());
    double value = j.get<double>();
    if (sizeof(T) == 4 && std::isinf(static_cast<float>(value))) return d.TypeError(j, TypeName<T>());
    v = static_cast<T>(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_string()) v = j.get<std::string>();
    else d.TypeError(j, TypeName<T>());
  } else if constexpr (std::is_same_v<T, format::Time>) {
    if (!j.is_string()) return d.TypeError(j, TypeName<T>());
    auto parsed = format::Time::ParseRFC3339(j.get_ref<const std::string&>());
    if (!parsed.ok()) return d.Fail(parsed.error());
    v = *parsed;
  } else if constexpr (IsByteVector<T>::value) {
    if (!j.is_string()) return d.TypeError(j, TypeName<T>());
    auto bytes = DecodeBase64(j.get_ref<const std::string&>());
    if (!bytes.ok()) return d.Fail(bytes.error());
    v.assign(bytes->begin(), bytes->end());
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) return d.TypeError(j, TypeName<T>());
    v.assign(j.size(), typename T::value_type{});
    for (std::size_t i = 0; i < j.size(); ++i) {
      typename T::value_type& element = v[i];
      Read(d, j[i], element);
    }
  } else if constexpr (IsMap<T>::value) {
    if (!j.is_object()) return d.TypeError(j, TypeName<T>());
    for (const auto& [key, value] : j.items()) Read(d, value, v[key]);
  } else if constexpr (format::Record<T>) {
    ReadRecord(d, j, v);
  } else {
    static_assert(!sizeof(T*), "no JSON form for this type: specialise updagent::jsonkit::Codec");
  }
}

}  // namespace detail

template <class T>
Result<std::string> Marshal(const T& value, Escaping escaping = Escaping::kStandard) {
  Encoder e(escaping);
  detail::Write(e, value);
  if (e.error()) return e.error();
  return std::move(e.text());
}

// The same compact encoding without escapes of "<", ">" and "&".
template <class T>
Result<std::string> MarshalPlain(const T& value) {
  return Marshal(value, Escaping::kPlain);
}

// Fills `out` from a parsed document (see the reading rules above).
template <class T>
Error FromJson(const Json& json, T& out) {
  Decoder d;
  detail::Read(d, json, out);
  return d.error();
}

// Parses `text` (which must be one whole JSON value) into `out`. A syntax
// error leaves `out` untouched; a type error leaves the other fields read.
template <class T>
Error Unmarshal(std::string_view text, T& out) {
  auto json = Parse(text);
  if (!json.ok()) return json.error();
  return FromJson(*json, out);
}

}  // namespace updagent::jsonkit
