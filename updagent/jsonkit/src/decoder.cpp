#include <cctype>

#include "updagent/jsonkit/json.h"

namespace updagent::jsonkit {

void Decoder::TypeError(const Json& value, std::string_view typeName) {
  std::string where = field.empty() ? "Go value" : "Go struct field " + field;
  Fail(Error("json: cannot unmarshal " + DescribeJsonValue(value) + " into " + where + " of type " +
             std::string(typeName)));
}

std::string DescribeJsonValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "number " + value.dump();
    case Json::value_t::number_float: return "number " + format::Sprintf("%v", value.get<double>());
    default: return "null";
  }
}

Result<Json> Parse(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Error("unexpected end of JSON input");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {  // syntax errors, and numbers beyond a double (out_of_range)
    std::string what = e.what();
    auto bracket = what.find("] ");
    return Error("invalid JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2)));
  }
}

namespace detail {

void WriteJson(Encoder& e, const Json& json) {
  switch (json.type()) {
    case Json::value_t::object: {
      e.Raw("{");
      bool first = true;
      for (const auto& [key, value] : json.items()) {
        if (!first) e.Raw(",");
        first = false;
        e.String(key);
        e.Raw(":");
        WriteJson(e, value);
      }
      e.Raw("}");
      break;
    }
    case Json::value_t::array:
      e.Raw("[");
      for (std::size_t i = 0; i < json.size(); ++i) {
        if (i) e.Raw(",");
        WriteJson(e, json[i]);
      }
      e.Raw("]");
      break;
    case Json::value_t::string: e.String(json.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: e.Bool(json.get<bool>()); break;
    case Json::value_t::number_integer: e.Int(json.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: e.Uint(json.get<std::uint64_t>()); break;
    case Json::value_t::number_float: e.Float(json.get<double>(), 64); break;
    default: e.Null();
  }
}

bool KeyEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace detail
}  // namespace updagent::jsonkit
