/*
 * Serializes version information into one binary tree. BuildVersionBlock first builds a Node tree
 * in memory, then Write lays it out depth first into a single string. Each length is patched in
 * once the node's children are written, so no size is computed beforehand. An empty string reports
 * that a length did not fit its 16-bit field.
 */
#include "tools/rescomp/version_block.h"

#include <cstring>

namespace rescomp {
namespace {

struct Node {
  std::u16string key;
  uint16_t type = 1;  // 1 text, 0 binary
  uint16_t valueLength = 0;
  std::string value;
  std::vector<Node> children;
};

void PutWord(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void Pad4(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
}

std::string Utf16Bytes(const std::u16string& text, bool terminate) {
  std::string out;
  for (char16_t c : text) PutWord(out, c);
  if (terminate) PutWord(out, 0);
  return out;
}

// Offsets are counted from the start of the tree, so `out` holds the whole
// tree written so far.
bool Write(const Node& node, std::string& out) {
  size_t start = out.size();
  PutWord(out, 0);  // wLength, set below
  PutWord(out, node.valueLength);
  PutWord(out, node.type);
  out += Utf16Bytes(node.key, true);
  Pad4(out);
  out += node.value;
  for (const Node& child : node.children) {
    // Padding comes before the child takes its start, so it counts in the parent's length but not
    // in the previous sibling's, and nothing is padded after the last child.
    Pad4(out);
    if (!Write(child, out)) return false;
  }
  size_t length = out.size() - start;
  if (length > 0xFFFF) return false;
  out[start] = static_cast<char>(length & 0xFF);
  out[start + 1] = static_cast<char>(length >> 8);
  return true;
}

Node TextNode(const std::u16string& key) {
  Node n;
  n.key = key;
  return n;
}

}  // namespace

std::string BuildVersionBlock(const VersionInfo& info) {
  Node root;
  root.key = u"VS_VERSION_INFO";
  root.type = 0;
  root.valueLength = sizeof(VS_FIXEDFILEINFO);
  root.value.resize(sizeof(VS_FIXEDFILEINFO));
  std::memcpy(root.value.data(), &info.fixed, sizeof(VS_FIXEDFILEINFO));

  if (!info.tables.empty()) {
    Node files = TextNode(u"StringFileInfo");
    for (const VersionStringTable& table : info.tables) {
      Node t = TextNode(table.key);
      for (const auto& [name, text] : table.strings) {
        Node s = TextNode(name);
        if (text.size() + 1 > 0xFFFF) return std::string();
        // Text values are measured in UTF-16 units including the terminator, so "abc" gives 4
        // although it takes 8 bytes.
        s.valueLength = static_cast<uint16_t>(text.size() + 1);
        s.value = Utf16Bytes(text, true);
        t.children.push_back(std::move(s));
      }
      files.children.push_back(std::move(t));
    }
    root.children.push_back(std::move(files));
  }
  if (!info.translations.empty()) {
    Node vars = TextNode(u"VarFileInfo");
    Node translation = TextNode(u"Translation");
    translation.type = 0;
    for (const auto& [language, codePage] : info.translations) {
      PutWord(translation.value, language);
      PutWord(translation.value, codePage);
    }
    if (translation.value.size() > 0xFFFF) return std::string();
    // Binary values are measured in bytes. One language and code page pair gives 4, and its node
    // is 6 + 24 + 2 (padding) + 4 = 36 bytes long.
    translation.valueLength = static_cast<uint16_t>(translation.value.size());
    vars.children.push_back(std::move(translation));
    root.children.push_back(std::move(vars));
  }
  std::string out;
  if (!Write(root, out)) return std::string();
  return out;
}

}  // namespace rescomp
