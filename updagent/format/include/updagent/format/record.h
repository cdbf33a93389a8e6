// Field descriptors of records: each record declares its fields once, and the
// JSON encoder and decoder (jsonkit) and the %v printer (format) walk them.
//
// How to declare a record:
//
//   struct GpsInfo {
//     float Latitude = 0;
//     std::int32_t Speed = 0;
//     std::optional<std::vector<std::string>> Tags;  // a list that may be absent (null)
//     static constexpr auto JsonFields() {
//       using format::Field;
//       return std::make_tuple(Field("Latitude", &GpsInfo::Latitude),
//                              Field("Speed", &GpsInfo::Speed),
//                              Field("tags", &GpsInfo::Tags, format::kOmitEmpty));
//     }
//   };
//
// Fields are written in the declared order; reading matches keys without
// regard to letter case. Header-only and free of state: safe to use anywhere.
#pragma once

#include <string_view>
#include <tuple>
#include <utility>

namespace updagent::format {

// Field options.
enum FieldFlags : unsigned {
  kNoFlags = 0,
  kOmitEmpty = 1u << 0,  // left out on writing when false, 0, "", an empty list/map or absent
};

template <class Record, class Member>
struct FieldDescriptor {
  using RecordType = Record;
  using MemberType = Member;
  std::string_view key;
  Member Record::*member;
  unsigned flags;

  Member& Of(Record& r) const { return r.*member; }
  const Member& Of(const Record& r) const { return r.*member; }
};

template <class Record, class Member>
constexpr FieldDescriptor<Record, Member> Field(std::string_view key, Member Record::*member,
                                                unsigned flags = kNoFlags) {
  return {key, member, flags};
}

// A record is a type with a static JsonFields() returning a tuple of descriptors.
template <class T>
concept Record = requires { T::JsonFields(); };

// Calls fn(descriptor) for each field of the record type, in declared order.
template <Record T, class Fn>
constexpr void ForEachField(Fn&& fn) {
  std::apply([&](const auto&... field) { (fn(field), ...); }, T::JsonFields());
}

}  // namespace updagent::format
