// A JSON document read into a tree: what the gallery reads of --info's report, so that the
// site shows whatever --info says, field for field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ansiscope {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool flag = false;
  std::string text;  // a string's UTF-8, or a number as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in the document's order

  // The member of that name, or null when there is none (or this is no object).
  const JsonValue* Get(std::string_view name) const;
  // A string member's text, else empty.
  std::string String(std::string_view name) const;
};

// A member of an object; a type of its own, so that the value's vector of them may be
// declared before the value is complete.
struct JsonMember {
  std::string name;
  JsonValue value;
};

// False when text is not one whole JSON value (or nests deeper than 64).
bool ParseJson(std::string_view text, JsonValue* value);

}  // namespace ansiscope
