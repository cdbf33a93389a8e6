#include "launcher/descriptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>

namespace launcher {

std::string ParseError::display() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string ParseError::debug() const {
  std::string quoted;
  for (char c : message) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "Error(\"" + quoted + "\", line: " + std::to_string(line) +
         ", column: " + std::to_string(column) + ")";
}

namespace {

using nlohmann::json;

// 1-based line and the number of bytes read on that line once `end` bytes are read.
ParseError errorAt(std::string_view text, std::size_t end, std::string message) {
  end = std::min(end, text.size());
  int line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return ParseError{std::move(message), line, static_cast<int>(end - lineStart)};
}

// Record-level errors are placed just after the value, where the reader noticed them.
ParseError errorAtEnd(std::string_view text, std::string message) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return errorAt(text, end == std::string_view::npos ? 0 : end + 1, std::move(message));
}

std::string describeUnexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalidType(const json& value, std::string_view expected) {
  return "invalid type: " + describeUnexpected(value) + ", expected " + std::string(expected);
}

// One member of a description record: a text, or a list of texts.
struct FieldSpec {
  const char* name;
  bool isList;
};

using FieldValue = std::variant<std::string, std::vector<std::string>>;

std::optional<std::string> nulByteIn(const std::string& text) {
  std::size_t at = text.find('\0');
  if (at == std::string::npos) return std::nullopt;
  return "nul byte found in provided data at position: " + std::to_string(at);
}

// Converts one member's JSON value; gives the error message when it does not fit.
std::variant<FieldValue, std::string> readField(const FieldSpec& spec, const json& value) {
  if (!spec.isList) {
    if (!value.is_string()) return invalidType(value, "a string");
    std::string text = value.get<std::string>();
    if (auto nul = nulByteIn(text)) return *nul;
    return FieldValue(std::move(text));
  }
  if (!value.is_array()) return invalidType(value, "a sequence");
  std::vector<std::string> texts;
  for (const json& element : value) {
    if (!element.is_string()) return invalidType(element, "a string");
    texts.push_back(element.get<std::string>());
    if (auto nul = nulByteIn(texts.back())) return *nul;
  }
  return FieldValue(std::move(texts));
}

// Parses `text` as an object or array holding the fields of `specs`; the result has
// one value per field, in the order of `specs`.
std::variant<std::vector<FieldValue>, ParseError> parseRecord(std::string_view text,
                                                              const std::vector<FieldSpec>& specs,
                                                              const std::string& recordName) {
  std::optional<std::string> duplicate;
  auto isField = [&](const std::string& key) {
    return std::any_of(specs.begin(), specs.end(), [&](const FieldSpec& s) { return key == s.name; });
  };
  std::set<std::string> seen;
  json::parser_callback_t watchDuplicates = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !duplicate) {
      const std::string& key = parsed.get_ref<const std::string&>();
      if (isField(key) && !seen.insert(key).second) duplicate = key;
    }
    return true;
  };

  json document;
  try {
    document = json::parse(text.begin(), text.end(), watchDuplicates);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    std::size_t detail = what.find(": ");
    return errorAt(text, e.byte, detail == std::string::npos ? what : what.substr(detail + 2));
  }

  std::vector<FieldValue> values;
  if (document.is_object()) {
    if (duplicate) {
      return errorAtEnd(text, "duplicate field `" + *duplicate + "`");
    }
    for (const FieldSpec& spec : specs) {
      auto member = document.find(spec.name);
      if (member == document.end()) return errorAtEnd(text, std::string("missing field `") + spec.name + "`");
      auto field = readField(spec, *member);
      if (auto* message = std::get_if<std::string>(&field)) return errorAtEnd(text, *message);
      values.push_back(std::get<FieldValue>(std::move(field)));
    }
  } else if (document.is_array()) {
    if (document.size() != specs.size()) {
      std::string expected = document.size() < specs.size()
                                 ? recordName + " with " + std::to_string(specs.size()) + " elements"
                                 : "fewer elements in array";
      return errorAtEnd(text, "invalid length " + std::to_string(document.size()) + ", expected " + expected);
    }
    for (std::size_t i = 0; i < specs.size(); ++i) {
      auto field = readField(specs[i], document[i]);
      if (auto* message = std::get_if<std::string>(&field)) return errorAtEnd(text, *message);
      values.push_back(std::get<FieldValue>(std::move(field)));
    }
  } else {
    return errorAtEnd(text, invalidType(document, recordName));
  }
  return values;
}

std::string takeText(FieldValue& value) { return std::get<std::string>(std::move(value)); }

}  // namespace

Parsed<JavaApp> parseJavaApp(std::string_view json) {
  static const std::vector<FieldSpec> kSpecs = {
      {"jvm_path", false}, {"main_class", false}, {"encrypt_class", false}, {"options", true}};
  auto record = parseRecord(json, kSpecs, "struct JavaApp");
  if (auto* error = std::get_if<ParseError>(&record)) return *error;
  auto& values = std::get<std::vector<FieldValue>>(record);
  return JavaApp{takeText(values[0]), takeText(values[1]), takeText(values[2]),
                 std::get<std::vector<std::string>>(std::move(values[3]))};
}

Parsed<GoServiceApp> parseGoServiceApp(std::string_view json) {
  static const std::vector<FieldSpec> kSpecs = {{"dll_path", false}, {"entry_point", false}};
  auto record = parseRecord(json, kSpecs, "struct GoServiceApp");
  if (auto* error = std::get_if<ParseError>(&record)) return *error;
  auto& values = std::get<std::vector<FieldValue>>(record);
  return GoServiceApp{takeText(values[0]), takeText(values[1])};
}

}  // namespace launcher
