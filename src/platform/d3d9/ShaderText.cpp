#include "platform/d3d9/ShaderText.h"

#include <string_view>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsWordChar(char c) {
  return IsWordStart(c) || (c >= '0' && c <= '9');
}

// A read position in a text; every step moves forward only.
class Cursor {
 public:
  Cursor(std::string_view text, size_t at) : text_(text), at_(at) {}
  size_t At() const { return at_; }
  bool AtEnd() const { return at_ >= text_.size(); }
  // Skips white space; whether there was any.
  bool SkipSpaces() {
    size_t from = at_;
    while (!AtEnd() && IsSpace(text_[at_])) ++at_;
    return at_ > from;
  }
  // Reads a run of letters, digits and underscores (empty when there is none).
  std::string_view Word() {
    size_t from = at_;
    while (!AtEnd() && IsWordChar(text_[at_])) ++at_;
    return text_.substr(from, at_ - from);
  }
  // Takes the given text if it stands here.
  bool Take(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

 private:
  std::string_view text_;
  size_t at_;
};

// Whether a word starting at `at` stands alone on its left (the text's start or a non-word
// character before it).
bool WordStartsAt(std::string_view text, size_t at) {
  return at == 0 || !IsWordChar(text[at - 1]);
}

// After "uniform": white space, an optional precision, the type and white space again; false
// when the text does not read so.
bool SkipUniformHead(Cursor* cursor) {
  if (!cursor->SkipSpaces()) return false;
  std::string_view first = cursor->Word();
  if (first.empty()) return false;
  if (first == "lowp" || first == "mediump" || first == "highp") {
    Cursor withPrecision = *cursor;
    if (withPrecision.SkipSpaces() && !withPrecision.Word().empty() && withPrecision.SkipSpaces()) {
      *cursor = withPrecision;
      return true;
    }
  }
  return cursor->SkipSpaces();
}

// One item of a declaration list: a name with an optional array size, white space around.
bool ItemName(std::string_view item, std::string* name) {
  Cursor cursor(item, 0);
  cursor.SkipSpaces();
  size_t start = cursor.At();
  if (cursor.AtEnd() || !IsWordStart(item[start])) return false;
  std::string_view word = cursor.Word();
  cursor.SkipSpaces();
  if (cursor.Take("[")) {
    size_t close = item.find(']', cursor.At());
    if (close == std::string_view::npos) return false;
    cursor = Cursor(item, close + 1);
    cursor.SkipSpaces();
  }
  if (!cursor.AtEnd()) return false;
  *name = std::string(word);
  return true;
}

void AddListNames(std::string_view list, std::set<std::string>* names) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string name;
    if (ItemName(list.substr(start, comma - start), &name)) names->insert(name);
    start = comma + 1;
  }
}

}  // namespace

std::string WithoutComments(const std::string& source) {
  std::string out;
  out.reserve(source.size());
  bool blockEndAhead = true;  // false once a search for "*/" has reached the end
  size_t at = 0;
  while (at < source.size()) {
    if (source.compare(at, 2, "//") == 0) {
      size_t end = source.find('\n', at);
      at = end == std::string::npos ? source.size() : end;
      out += ' ';
    } else if (blockEndAhead && source.compare(at, 2, "/*") == 0) {
      size_t end = source.find("*/", at + 2);
      if (end == std::string::npos) {
        blockEndAhead = false;
        continue;
      }
      at = end + 2;
      out += ' ';
    } else {
      out += source[at++];
    }
  }
  return out;
}

std::set<std::string> UniformNames(const std::string& text) {
  constexpr std::string_view kKeyword = "uniform";
  std::set<std::string> names;
  std::string_view view(text);
  // A declaration runs to the first ';' or '{' after its keyword; one statement declares once.
  size_t statement = 0;
  while (statement < view.size()) {
    size_t stop = view.find_first_of(";{", statement);
    if (stop == std::string_view::npos) break;
    std::string_view body = view.substr(0, stop);
    for (size_t at = body.find(kKeyword, statement); at != std::string_view::npos;
         at = body.find(kKeyword, at + 1)) {
      if (!WordStartsAt(body, at)) continue;
      Cursor cursor(body, at + kKeyword.size());
      if (!SkipUniformHead(&cursor)) continue;
      if (view[stop] == ';') AddListNames(body.substr(cursor.At()), &names);
      break;
    }
    statement = stop + 1;
  }
  return names;
}

bool DefinesVoidFunction(const std::string& text, const std::string& name) {
  if (name.empty() || !IsWordStart(name[0])) return false;
  for (char c : name)
    if (!IsWordChar(c)) return false;
  std::string_view view(text);
  for (size_t at = view.find("void"); at != std::string_view::npos;
       at = view.find("void", at + 1)) {
    if (!WordStartsAt(view, at)) continue;
    Cursor cursor(view, at + 4);
    if (!cursor.SkipSpaces() || !cursor.Take(name)) continue;
    cursor.SkipSpaces();
    if (cursor.Take("(")) return true;
  }
  return false;
}
