#include "platform/portable/stores/reg_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/ansi_text.h"

namespace platform::portable {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text from the start of `text` (which begins with the opening quote) and
// removes it from `text`. Gives the text in ANSI, or null when it is malformed.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  std::string utf8;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return Utf8ToAnsi(utf8);
    }
    if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      switch (text[i]) {
        case '\\':
          utf8 += '\\';
          break;
        case '"':
          utf8 += '"';
          break;
        case 'n':
          utf8 += '\n';
          break;
        case 'r':
          utf8 += '\r';
          break;
        case '0':
          utf8 += '\0';
          break;
        default:
          return std::nullopt;
      }
    } else {
      utf8 += c;
    }
  }
  return std::nullopt;
}

// A list of two-digit hex bytes separated by commas, possibly empty.
std::optional<std::vector<unsigned char>> ParseHexList(std::string_view text) {
  std::vector<unsigned char> bytes;
  text = Trimmed(text);
  if (text.empty()) return bytes;
  while (true) {
    text = Trimmed(text);
    if (text.size() < 2) return std::nullopt;
    int high = HexDigit(text[0]);
    int low = HexDigit(text[1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    text = Trimmed(text.substr(2));
    if (text.empty()) return bytes;
    if (text.front() != ',') return std::nullopt;
    text.remove_prefix(1);
    // regedit ends a wrapped list's line with a comma; a comma at the very end is harmless.
    if (Trimmed(text).empty()) return bytes;
  }
}

// The data part of a value line, after the '='. Null: malformed; a value with type REG_NONE and
// the flag `remove` set: the line deletes the value.
struct ParsedData {
  bool remove = false;
  RegistryValue value;
};

std::optional<ParsedData> ParseData(std::string_view text) {
  text = Trimmed(text);
  ParsedData parsed;
  if (text == "-") {
    parsed.remove = true;
    return parsed;
  }
  if (!text.empty() && text.front() == '"') {
    auto quoted = TakeQuoted(text);
    if (!quoted || !Trimmed(text).empty()) return std::nullopt;
    parsed.value.type = REG_SZ;
    parsed.value.data.assign(quoted->begin(), quoted->end());
    parsed.value.data.push_back(0);
    return parsed;
  }
  if (text.starts_with("dword:")) {
    auto digits = text.substr(6);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : digits) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    parsed.value.type = REG_DWORD;
    for (int shift = 0; shift < 32; shift += 8) {
      parsed.value.data.push_back(static_cast<unsigned char>(number >> shift));
    }
    return parsed;
  }
  if (!text.starts_with("hex")) return std::nullopt;
  text.remove_prefix(3);
  DWORD type = REG_BINARY;
  if (!text.empty() && text.front() == '(') {
    auto close = text.find(')');
    if (close == std::string_view::npos || close == 1 || close > 9) return std::nullopt;
    type = 0;
    for (char c : text.substr(1, close - 1)) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      type = type * 16 + static_cast<DWORD>(digit);
    }
    text.remove_prefix(close + 1);
  }
  if (text.empty() || text.front() != ':') return std::nullopt;
  auto bytes = ParseHexList(text.substr(1));
  if (!bytes) return std::nullopt;
  parsed.value.type = type;
  // The file keeps text types in UTF-16, the registry's own form; this registry holds ANSI.
  parsed.value.data = IsStringType(type) ? Utf16LeToAnsi(*bytes) : *bytes;
  return parsed;
}

// Splits a section's path into its root and the key names below it. Null when malformed.
std::optional<std::vector<std::string>> ParseKeyPath(std::string_view path) {
  auto ansi = Utf8ToAnsi(path);
  if (!ansi) return std::nullopt;
  std::vector<std::string> steps;
  std::string_view rest = *ansi;
  while (true) {
    auto end = rest.find('\\');
    auto step = rest.substr(0, end);
    if (step.empty()) return std::nullopt;
    steps.emplace_back(step);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  bool knownRoot = false;
  for (const auto& root : kPredefinedRoots)
    knownRoot = knownRoot || RegistryNamesEqual(root.name, steps.front());
  if (!knownRoot) return std::nullopt;
  return steps;
}

std::optional<std::string> DecodedText(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf16LeToUtf8(bytes.substr(2));
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return std::string(bytes);
}

}  // namespace

std::optional<RegistryRoots> ParseRegFile(std::string_view bytes) {
  auto text = DecodedText(bytes);
  // Every line of a file written whole ends with a line break; one that does not was cut short.
  if (!text || text->empty() || text->back() != '\n') return std::nullopt;
  auto lines = Lines(*text);
  std::size_t index = 0;
  while (index < lines.size() && Trimmed(lines[index]).empty()) ++index;
  if (index == lines.size() || Trimmed(lines[index]) != kHeader) return std::nullopt;
  ++index;

  RegistryRoots roots;
  RegistryKey* current = nullptr;  // null before the first section and after a deleting one
  bool inSection = false;
  for (; index < lines.size(); ++index) {
    auto line = Trimmed(lines[index]);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      auto close = line.rfind(']');
      if (close == std::string_view::npos) return std::nullopt;
      auto path = line.substr(1, close - 1);
      bool remove = !path.empty() && path.front() == '-';
      if (remove) path.remove_prefix(1);
      auto steps = ParseKeyPath(path);
      if (!steps) return std::nullopt;
      inSection = true;
      RegistryKey& root = roots[steps->front()];
      std::vector<std::string> below(steps->begin() + 1, steps->end());
      if (remove) {
        current = nullptr;
        if (below.empty()) {
          root = RegistryKey{};
        } else {
          std::vector<std::string> parentPath(below.begin(), below.end() - 1);
          if (auto* parent = FindKey(root, parentPath)) parent->subkeys.erase(below.back());
        }
        continue;
      }
      current = &root;
      for (const auto& step : below) current = &current->subkeys[step];
      continue;
    }
    if (!inSection) return std::nullopt;

    std::string name;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (rest.front() == '"') {
      auto quoted = TakeQuoted(rest);
      if (!quoted) return std::nullopt;
      name = *quoted;
    } else {
      return std::nullopt;
    }
    rest = Trimmed(rest);
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    rest.remove_prefix(1);
    // A hex list may go on over several lines, each but the last ending with a backslash.
    std::string joined(rest);
    while (Trimmed(joined).starts_with("hex") && !joined.empty() &&
           Trimmed(joined).back() == '\\') {
      joined = std::string(Trimmed(joined));
      joined.pop_back();
      if (++index == lines.size()) return std::nullopt;
      joined += Trimmed(lines[index]);
    }
    auto data = ParseData(joined);
    if (!data) return std::nullopt;
    if (current == nullptr) continue;  // values of a deleted key go with it
    if (data->remove) {
      current->values.erase(name);
    } else {
      current->values.insert_or_assign(name, data->value);
    }
  }
  return roots;
}

namespace {

std::string Quoted(std::string_view ansi) {
  std::string out = "\"";
  for (char c : AnsiToUtf8(ansi)) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// True when the data is text as a string line can hold it: printable characters and one zero
// byte at the end.
bool FitsStringLine(const RegistryValue& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
    if (value.data[i] < 0x20 || value.data[i] == 0x7F) return false;
  }
  return true;
}

// Wraps the byte list after `prefix` the way regedit does: lines of at most 80 characters,
// each continued line ending with a backslash and the next starting with two blanks.
std::string HexLine(std::string prefix, const std::vector<unsigned char>& bytes) {
  std::string out = prefix;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char item[4];
    std::snprintf(item, sizeof item, "%02x", bytes[i]);
    bool last = i + 1 == bytes.size();
    if (out.size() - lineStart + 3 > 79) {
      out += "\\\n  ";
      lineStart = out.size() - 2;
    }
    out += item;
    if (!last) out += ',';
  }
  return out;
}

std::string ValueLine(const std::string& name, const RegistryValue& value) {
  std::string line = name.empty() ? "@=" : Quoted(name) + "=";
  if (FitsStringLine(value)) {
    return line + Quoted(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                          value.data.size() - 1));
  }
  if (value.type == REG_DWORD && value.data.size() == 4) {
    std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                           (static_cast<std::uint32_t>(value.data[3]) << 24);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    return line + digits;
  }
  if (value.type == REG_BINARY) return HexLine(line + "hex:", value.data);
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  return HexLine(line + prefix, IsStringType(value.type) ? AnsiToUtf16Le(value.data) : value.data);
}

void AppendKey(std::string& out, const std::string& path, const RegistryKey& key) {
  out += "[" + AnsiToUtf8(path) + "]\n";
  for (const auto& [name, value] : key.values) out += ValueLine(name, value) + "\n";
  out += "\n";
  for (const auto& [name, subkey] : key.subkeys) AppendKey(out, path + "\\" + name, subkey);
}

}  // namespace

std::string FormatRegFile(const RegistryRoots& roots) {
  std::string out = std::string(kHeader) + "\n\n";
  for (const auto& [name, root] : roots) {
    if (root.values.empty() && root.subkeys.empty()) continue;
    AppendKey(out, name, root);
  }
  return out;
}

}  // namespace platform::portable
