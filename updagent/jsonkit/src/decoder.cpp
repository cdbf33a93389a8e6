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

namespace {

// Deeper documents are refused before parsing: copying, writing and reading them
// into records recurse once per level.
constexpr std::size_t kMaxDepth = 512;

// The offset of the bracket that opens level kMaxDepth + 1, or npos.
std::size_t tooDeepAt(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// The parser's message with its position but without the input it quotes, which
// may be a sealed secret.
std::string describe(const Json::exception& e) {
  if (dynamic_cast<const Json::out_of_range*>(&e)) return "number out of range";
  std::string what = e.what();
  if (const auto bracket = what.find("] "); bracket != std::string::npos) what.erase(0, bracket + 2);
  if (const auto quoted = what.find("; last read: "); quoted != std::string::npos) what.resize(quoted);
  return what;
}

}  // namespace

Result<Json> Parse(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Error("unexpected end of JSON input");
  if (const std::size_t at = tooDeepAt(text); at != std::string_view::npos) {
    return Error("invalid JSON: nesting deeper than " + std::to_string(kMaxDepth) + " levels at offset " +
                 std::to_string(at));
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error("invalid JSON: " + describe(e));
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
