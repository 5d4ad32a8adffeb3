/*
 * Parses a whole JSON text into a tree by recursive descent, then looks members up by name. One
 * cursor runs forward over the text. Value picks the reader for what comes next by its first
 * character, and Object and Array call Value again for what they hold. A false from a reader is
 * passed straight up and ends the parse, so nothing rewinds the cursor, and the tree may then be
 * half filled.
 */
#include "host/gallery/json_value.h"

#include "render/cp437.h"

namespace ansiscope {

namespace {

// The root is at depth 0, so a value at depth 64 is still read and one at 65 fails the parse. The
// limit keeps the recursion, and so the stack, bounded whatever the input.
constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Document(JsonValue* value) {
    // After the value only white space may follow: "1 2" stops with the cursor short of the end
    // and is refused.
    if (!Value(value, 0)) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips white space first, and leaves it skipped even when c is not there, so callers need no
  // Space of their own around punctuation.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Each digit shifts the earlier ones up by four bits: "00e9" gives E9h.
  bool Hex4(uint32_t* out) {
    if (at_ + 4 > text_.size()) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    *out = v;
    return true;
  }

  bool String(std::string* out) {
    if (!Take('"')) return false;
    out->clear();
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters where char is signed: UTF-8 bytes from 80h up would be negative there and
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          // A high surrogate followed by another escape must form a pair with it. D83D and DE00
          // give 10000h + (3Dh << 10) + 200h = 1F600h. Without a following escape it falls to the
          // branch below.
          if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            uint32_t low = 0;
            if (!Hex4(&low) || low < 0xDC00 || low >= 0xE000) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate
          }
          AppendUtf8(*out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // The number stays text, so no precision is lost. Value sends anything it does not recognise
  // here too: a misspelt word takes no character, leaves digits at 0 and fails, as does a '-'
  // alone.
  bool Number(std::string* out) {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    size_t digits = 0;
    while (at_ < text_.size() &&
           ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' || text_[at_] == 'e' ||
            text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_, ++digits;
    }
    *out = std::string(text_.substr(start, at_ - start));
    return digits > 0;
  }

  bool Value(JsonValue* value, int depth) {
    if (depth > kMaxDepth) return false;
    Space();
    if (at_ >= text_.size()) return false;
    *value = JsonValue();
    const char c = text_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value->kind = JsonValue::Kind::kString;
      return String(&value->text);
    }
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      value->kind = JsonValue::Kind::kBool;
      // The cursor is past the word: four back is the 't' of "true" but the 'a' of "false".
      value->flag = text_[at_ - 4] == 't';
      return true;
    }
    value->kind = JsonValue::Kind::kNumber;
    return Number(&value->text);
  }

  bool Array(JsonValue* value, int depth) {
    value->kind = JsonValue::Kind::kArray;
    ++at_;
    if (Take(']')) return true;
    do {
      value->items.emplace_back();
      // The pointer into items holds during the call, as the recursion grows only the new item's
      // own vectors. After a comma a value must come, so "[1,]" fails on the ']'.
      if (!Value(&value->items.back(), depth + 1)) return false;
    } while (Take(','));
    return Take(']');
  }

  bool Object(JsonValue* value, int depth) {
    value->kind = JsonValue::Kind::kObject;
    ++at_;
    if (Take('}')) return true;
    do {
      std::string name;
      if (!String(&name) || !Take(':')) return false;
      // A name that comes twice is stored twice; Get then finds the first.
      value->members.push_back({std::move(name), JsonValue()});
      if (!Value(&value->members.back().value, depth + 1)) return false;
    } while (Take(','));
    return Take('}');
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// The pointer leads into this value's members, so it is good only while they are not changed.
const JsonValue* JsonValue::Get(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string JsonValue::String(std::string_view name) const {
  const JsonValue* v = Get(name);
  // The kind is checked because a number keeps its digits in text as well, and would pass for a
  // string.
  return v && v->kind == Kind::kString ? v->text : std::string();
}

bool ParseJson(std::string_view text, JsonValue* value) {
  return Reader(text).Document(value);
}

}  // namespace ansiscope
