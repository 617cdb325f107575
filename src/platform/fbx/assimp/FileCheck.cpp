// How assimp's FBX reader sees a file, as far as the check goes:
// - a file that starts with "Kaydara FBX Binary" is binary (read with one zero byte past its end);
//   any other is ASCII, read up to its first zero byte;
// - the objects are the elements of the top-level scope "Objects": key, then ID (non-zero), name
//   and class; a binary name "name\0\1Class" is read as "Class::name";
// - the nodes are the "Model" objects, ID 0 the root; skins and their clusters are "Deformer"
//   objects of class "Skin" and "Cluster";
// - an element "C" of the top-level scope "Connections" holds (kind, child, parent, property) and
//   links the child to the parent unless its kind is "PP", or "OP" with a property name. Links
//   from a node to a node or to the root make the node tree; a cluster's bone is the node linked
//   to it, and a skin's clusters are those linked to it, each once per link.
// Where a file breaks the format, assimp refuses it by itself; the readers here then read on
// leniently, which can only find more objects and links, never fewer.
#include "platform/fbx/assimp/FileCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// assimp's recursion runs out of an 8 MB stack at about 7000 levels of parents, and beyond 10000
// nested scopes; no real model comes near this.
constexpr int kMaxDepth = 1000;
// Every node assimp builds costs about 4 KB: this keeps a model's nodes to some 200 MB.
constexpr uint64_t kMaxNodes = 50000;
// The values of an element the check needs: an object's ID, name and class; a link's kind,
// child, parent and property.
constexpr size_t kValues = 4;

// One value of an element: an ID (an ASCII number, a binary 64-bit integer), a string, or another
// kind that the check does not use.
struct Value {
  enum Kind { kOther, kId, kString } kind = kOther;
  uint64_t id = 0;
  std::string_view text;
};

// The top-level scope whose elements are being read.
enum class Scope { kOther, kObjects, kConnections };

// What the readers gather.
struct Gathered {
  std::unordered_map<uint64_t, std::string> nodeNames;  // node IDs and names
  std::unordered_set<uint64_t> skins, clusters;
  std::vector<std::pair<uint64_t, uint64_t>> links;  // (child, parent), in file order
  std::string fault;  // what the reader found that assimp does not survive
};

std::string TooDeep() {
  return "its scopes nest more than " + std::to_string(kMaxDepth) + " deep";
}

Scope ScopeOf(std::string_view name) {
  if (name == "Objects") return Scope::kObjects;
  if (name == "Connections") return Scope::kConnections;
  return Scope::kOther;
}

// A binary object name "name\0\1Class" as assimp turns it into "Class::name".
std::string BinaryName(std::string_view text) {
  std::string name(text);
  for (size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] == '\0' && name[i + 1] == '\1')
      name = name.substr(i + 2) + "::" + name.substr(0, i);
  return name;
}

// Takes in one element of a top-level scope, with its first values.
void AddElement(Gathered& gathered, Scope scope, std::string_view key,
                const std::vector<Value>& values, bool binary) {
  auto text = [&](size_t i) {
    return values.size() > i && values[i].kind == Value::kString ? values[i].text
                                                                 : std::string_view();
  };
  if (scope == Scope::kObjects && !values.empty() && values[0].kind == Value::kId &&
      values[0].id != 0) {
    if (key == "Model")
      gathered.nodeNames[values[0].id] = binary ? BinaryName(text(1)) : std::string(text(1));
    if (key == "Deformer" && text(2) == "Skin") gathered.skins.insert(values[0].id);
    if (key == "Deformer" && text(2) == "Cluster") gathered.clusters.insert(values[0].id);
  }
  if (scope != Scope::kConnections || key != "C" || values.size() < 3) return;
  if (values[0].kind != Value::kString || values[1].kind != Value::kId ||
      values[2].kind != Value::kId)
    return;
  const std::string_view kind = values[0].text;
  if (kind == "PP") return;
  // An "OP" link goes to a property of the parent; one with an empty name is a plain link.
  if (kind == "OP" &&
      (values.size() < 4 || values[3].kind != Value::kString || !values[3].text.empty()))
    return;
  gathered.links.push_back({values[1].id, values[2].id});
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool EndsWord(char c) {
  return IsSpace(c) || c == ';' || c == '"' || c == '{' || c == '}' || c == ',' || c == ':';
}

// An ASCII value: a quoted string, or a word; a word is an ID as assimp reads one, its leading
// digits, 0 once the number passes 64 bits.
Value AsciiValue(std::string_view token, bool quoted) {
  Value value;
  if (quoted) {
    value.kind = Value::kString;
    value.text = token;
    return value;
  }
  if (token.empty() || token[0] < '0' || token[0] > '9') return value;
  value.kind = Value::kId;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    const uint64_t next = value.id * 10 + static_cast<uint64_t>(c - '0');
    if (next < value.id) {
      value.id = 0;
      break;
    }
    value.id = next;
  }
  return value;
}

// ASCII: words, quoted strings, keys (a word directly followed by a colon), braces; a semicolon
// starts a comment that runs to the end of the line.
void ReadAscii(std::string_view file, Gathered& gathered) {
  file = file.substr(0, file.find('\0'));
  int depth = 0;
  Scope next = Scope::kOther, scope = Scope::kOther;
  std::string_view key;  // of the element of a top-level scope being read
  std::vector<Value> values;
  auto endElement = [&] {
    if (!key.empty()) AddElement(gathered, scope, key, values, false);
    key = {};
    values.clear();
  };
  size_t at = 0;
  while (at < file.size()) {
    const char c = file[at];
    if (IsSpace(c) || c == ',' || c == ':') {
      ++at;
    } else if (c == ';') {
      at = file.find_first_of("\r\n\f", at);
    } else if (c == '{') {
      endElement();
      if (depth == 0) scope = next;
      if (++depth > kMaxDepth) {
        gathered.fault = TooDeep();
        return;
      }
      ++at;
    } else if (c == '}') {
      endElement();
      if (depth > 0 && --depth == 0) scope = Scope::kOther;
      ++at;
    } else if (c == '"') {
      const size_t end = file.find('"', at + 1);
      if (end == std::string_view::npos) break;
      if (!key.empty() && values.size() < kValues)
        values.push_back(AsciiValue(file.substr(at + 1, end - at - 1), true));
      at = end + 1;
    } else {
      size_t end = at;
      while (end < file.size() && !EndsWord(file[end])) ++end;
      const std::string_view word = file.substr(at, end - at);
      at = end;
      if (at < file.size() && file[at] == ':') {
        endElement();
        if (depth == 0) next = ScopeOf(word);
        if (depth == 1 && scope != Scope::kOther) key = word;
      } else if (!key.empty() && values.size() < kValues) {
        values.push_back(AsciiValue(word, false));
      }
    }
  }
  endElement();
}

uint64_t LittleEndian(std::string_view bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t k = size; k-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
  return value;
}

// The leading IDs ('L') and strings ('S') of a binary property list of count values; the
// values the check needs come first, so the list is read no further than its first other kind.
std::vector<Value> BinaryValues(std::string_view list, uint64_t count) {
  std::vector<Value> values;
  size_t at = 0;
  while (values.size() < std::min<uint64_t>(count, kValues) && at < list.size()) {
    const char type = list[at++];
    Value value;
    if (type == 'L' && list.size() - at >= 8) {
      value.kind = Value::kId;
      value.id = LittleEndian(list, at, 8);
      at += 8;
    } else if (type == 'S' && list.size() - at >= 4) {
      const uint64_t length = LittleEndian(list, at, 4);
      at += 4;
      if (length > list.size() - at) break;
      value.kind = Value::kString;
      value.text = list.substr(at, length);
      at += length;
    } else {
      break;
    }
    values.push_back(value);
  }
  return values;
}

// Binary: after a 27-byte header (the version at byte 23), records of (end offset, value count,
// value list length, name length, name, values, nested records, a zero record if any were
// nested); from version 7500 on the first three are 64-bit.
void ReadBinary(std::string_view file, Gathered& gathered) {
  constexpr size_t kHeader = 27;
  if (file.size() < kHeader) return;
  const size_t word = LittleEndian(file, 23, 4) >= 7500 ? 8 : 4;
  const size_t sentinel = 3 * word + 1;
  std::vector<uint64_t> open;  // ends of the records whose nested records are being read
  Scope scope = Scope::kOther;
  size_t at = kHeader;
  while (true) {
    const uint64_t limit = open.empty() ? file.size() : open.back() - sentinel;
    if (at >= limit) {
      if (open.empty()) return;
      at = open.back();
      open.pop_back();
      continue;
    }
    if (limit - at < word) return;
    const uint64_t end = LittleEndian(file, at, word);
    if (end == 0) {
      // A zero end ends the top level; among nested records, assimp steps over it.
      if (open.empty()) return;
      at += word;
      continue;
    }
    if (limit - at < 3 * word + 1) return;
    const uint64_t count = LittleEndian(file, at + word, word);
    const uint64_t length = LittleEndian(file, at + 2 * word, word);
    const size_t nameAt = at + 3 * word + 1;
    const size_t nameLength = static_cast<uint8_t>(file[nameAt - 1]);
    if (limit - nameAt < nameLength) return;
    const size_t listAt = nameAt + nameLength;
    // assimp adds a 64-bit value list length to a pointer before it compares: one that runs past
    // the file wraps around and goes unseen.
    if (length > limit - listAt) {
      gathered.fault = "a binary record's values run past its end";
      return;
    }
    if (end > limit || end < listAt + length) return;
    const std::string_view name = file.substr(nameAt, nameLength);
    if (open.size() == 1)
      AddElement(gathered, scope, name, BinaryValues(file.substr(listAt, length), count), true);
    at = listAt + length;
    if (at == end) continue;
    if (end - at < sentinel) return;
    if (open.empty()) scope = ScopeOf(name);
    open.push_back(end);
    if (open.size() > static_cast<size_t>(kMaxDepth)) {
      gathered.fault = TooDeep();
      return;
    }
  }
}

// Kahn's order over the node tree: a node is taken once all its parents are, so the nodes left
// over are on a cycle or below one. On the way, each node's paths from the root (how often
// assimp builds it) are counted, and the longest of them.
std::string NodeTreeFault(const Gathered& gathered) {
  std::unordered_map<uint64_t, size_t> index = {{0, 0}};
  for (const auto& [id, name] : gathered.nodeNames) index.emplace(id, index.size());
  std::vector<std::vector<size_t>> children(index.size());
  std::vector<size_t> parents(index.size(), 0);
  for (auto [child, parent] : gathered.links) {
    auto childEntry = index.find(child), parentEntry = index.find(parent);
    if (child == 0 || childEntry == index.end() || parentEntry == index.end()) continue;
    children[parentEntry->second].push_back(childEntry->second);
    ++parents[childEntry->second];
  }
  std::vector<uint64_t> paths(index.size(), 0);
  std::vector<int> depth(index.size(), 0);
  paths[0] = 1;
  std::vector<size_t> ready;
  for (size_t node = 0; node < index.size(); ++node)
    if (parents[node] == 0) ready.push_back(node);
  size_t taken = 0;
  uint64_t built = 0;
  while (!ready.empty()) {
    const size_t node = ready.back();
    ready.pop_back();
    ++taken;
    built += paths[node];
    if (built > kMaxNodes)
      return "its node hierarchy makes more than " + std::to_string(kMaxNodes) + " nodes";
    if (depth[node] > kMaxDepth)
      return "its node hierarchy is more than " + std::to_string(kMaxDepth) + " levels deep";
    for (size_t child : children[node]) {
      if (paths[node] > 0) {
        paths[child] = std::min(paths[child] + paths[node], kMaxNodes + 1);
        depth[child] = std::max(depth[child], depth[node] + 1);
      }
      if (--parents[child] == 0) ready.push_back(child);
    }
  }
  if (taken < index.size()) return "a node is its own parent or ancestor";
  return {};
}

// Each skin's bones, by name, once each. A cluster linked to two nodes has no one bone: assimp
// takes the first that it could build, which only assimp knows, so such a file is refused too.
std::string SkinFault(const Gathered& gathered) {
  std::unordered_map<uint64_t, uint64_t> boneOf;
  for (auto [child, parent] : gathered.links) {
    if (!gathered.clusters.count(parent) || !gathered.nodeNames.count(child)) continue;
    auto [bone, added] = boneOf.try_emplace(parent, child);
    if (!added && bone->second != child) return "a skin cluster is bound to more than one bone";
  }
  std::unordered_map<uint64_t, std::unordered_set<std::string_view>> bonesOf;
  for (auto [child, parent] : gathered.links) {
    if (!gathered.skins.count(parent)) continue;
    auto bone = boneOf.find(child);
    if (bone == boneOf.end()) continue;
    if (!bonesOf[parent].insert(gathered.nodeNames.at(bone->second)).second)
      return "a skin binds one bone name twice";
  }
  return {};
}

}  // namespace

std::string FbxFileFault(std::string_view file) {
  Gathered gathered;
  if (file.substr(0, 18) == "Kaydara FBX Binary") {
    std::string bytes(file);
    bytes.push_back('\0');
    ReadBinary(bytes, gathered);
  } else {
    ReadAscii(file, gathered);
  }
  if (!gathered.fault.empty()) return gathered.fault;
  std::string fault = NodeTreeFault(gathered);
  return fault.empty() ? SkinFault(gathered) : fault;
}
