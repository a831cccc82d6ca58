// A registry tree written out as plain text, so that two trees compare as two strings: every
// key's path and comment, every value's name, type, data and comment, in the tree's order. Times
// and class names are left out: the export file keeps neither.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/portable/backends/store/file/reg_file.h"
#include "platform/portable/registry/registry_tree.h"

namespace fuzzing {

inline std::string TreeText(const platform::portable::RegistryKey& root) {
  std::string out;
  std::vector<std::pair<const platform::portable::RegistryKey*, std::string>> pending{{&root, ""}};
  while (!pending.empty()) {
    auto [key, path] = std::move(pending.back());
    pending.pop_back();
    out += "key " + path + "\n" + key->comment;
    for (const auto& [name, value] : key->values) {
      out += "value " + name + " type " + std::to_string(value.type) + " data";
      for (unsigned char byte : value.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        out += hex;
      }
      out += "\n" + value.comment;
    }
    for (auto entry = key->subkeys.rbegin(); entry != key->subkeys.rend(); ++entry) {
      pending.emplace_back(&entry->second, path + "\\" + entry->first);
    }
  }
  return out;
}

// Every root that holds anything, and the comments after the last entry.
inline std::string FileText(const platform::portable::RegFile& file) {
  std::string out;
  for (const auto& [name, root] : file.roots) {
    if (root.values.empty() && root.subkeys.empty() && root.comment.empty()) continue;
    out += "root " + name + "\n" + TreeText(root);
  }
  return out + "trailer\n" + file.trailer;
}

}  // namespace fuzzing
