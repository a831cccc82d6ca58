#include "platform/portable/backends/store/file/reg_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/registry/ansi_text.h"

namespace platform::portable {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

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

std::vector<unsigned char> BytesOf(std::string_view text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

// Reads a quoted text from the start of `text` (which begins with the opening quote) and
// removes it from `text`. Gives the text in UTF-8, or null when it is malformed.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  std::string utf8;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // Plain text up to the next quote or escape in one piece.
    auto special = std::min(text.find_first_of("\"\\", i), text.size());
    utf8.append(text.substr(i, special - i));
    if ((i = special) == text.size()) break;
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return utf8;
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
    }
  }
  return std::nullopt;
}

// A list of two-digit hex bytes separated by commas, fed one line at a time, so that a value
// wrapped over many lines is read in one pass.
class HexList {
 public:
  explicit HexList(std::vector<unsigned char>& out) : out_(out) {}

  bool Feed(std::string_view text) {
    for (char c : text) {
      if (state_ == kSecondDigit) {
        int low = HexDigit(c);
        if (low < 0) return false;
        out_.push_back(static_cast<unsigned char>(high_ * 16 + low));
        state_ = kAfterItem;
      } else if (c == ' ' || c == '\t') {
        continue;
      } else if (c == ',' && state_ == kAfterItem) {
        state_ = kAfterComma;
      } else if (state_ != kAfterItem && (high_ = HexDigit(c)) >= 0) {
        state_ = kSecondDigit;
      } else {
        return false;
      }
    }
    return true;
  }
  // True when the list may end here; `whole` asks that it not end at a comma, which a list cut
  // short on a last line without its line break would.
  bool MayEnd(bool whole) const {
    return state_ == kStart || state_ == kAfterItem || (state_ == kAfterComma && !whole);
  }

 private:
  enum State { kStart, kSecondDigit, kAfterItem, kAfterComma };
  std::vector<unsigned char>& out_;
  State state_ = kStart;
  int high_ = 0;
};

// The lines of a file, with whether its last line ended with a line break.
struct LineSource {
  std::vector<std::string_view> lines;
  bool lastLineEnded;
  bool IsCutLast(std::size_t index) const { return !lastLineEnded && index + 1 == lines.size(); }
};

struct ParsedData {
  bool remove = false;  // the line deletes the value
  RegistryValue value;
};

// A hex value after "hex": its type in brackets (REG_BINARY without), a colon and the bytes,
// continued over further lines while a line ends with a backslash. `index` moves to the last
// line of the value.
std::optional<ParsedData> ParseHex(std::string_view text, const LineSource& source,
                                   std::size_t& index, bool regedit4) {
  ParsedData parsed;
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
  text.remove_prefix(1);
  std::vector<unsigned char> bytes;
  HexList list(bytes);
  while (true) {
    text = Trimmed(text);
    bool continued = !text.empty() && text.back() == '\\';
    if (continued) text.remove_suffix(1);
    if (!list.Feed(text)) return std::nullopt;
    if (!continued) break;
    if (++index == source.lines.size()) return std::nullopt;
    text = source.lines[index];
  }
  if (!list.MayEnd(source.IsCutLast(index))) return std::nullopt;
  parsed.value.type = type;
  // Version 5.00 keeps text in UTF-16 as the registry does; REGEDIT4 in ANSI.
  parsed.value.data = IsStringType(type) && regedit4 ? AnsiToUtf16Le(bytes) : std::move(bytes);
  return parsed;
}

// The data part of a value line, after the '='.
std::optional<ParsedData> ParseData(std::string_view text, const LineSource& source,
                                    std::size_t& index, bool regedit4) {
  text = Trimmed(text);
  ParsedData parsed;
  if (text == "-") {
    parsed.remove = true;
    return parsed;
  }
  if (!text.empty() && text.front() == '"') {
    auto quoted = TakeQuoted(text);
    if (!quoted || !Trimmed(text).empty()) return std::nullopt;
    auto utf16 = Utf8ToUtf16Le(*quoted);
    if (!utf16) return std::nullopt;
    parsed.value.type = REG_SZ;
    parsed.value.data = BytesOf(*utf16 + std::string(2, '\0'));
    return parsed;
  }
  if (text.starts_with("dword:")) {
    // regedit takes one to eight digits; a last line cut short must still have all eight, or a
    // file torn in a dword would read as a smaller number.
    auto digits = text.substr(6);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    if (digits.size() != 8 && source.IsCutLast(index)) return std::nullopt;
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
  return ParseHex(text.substr(3), source, index, regedit4);
}

// Splits a section's path into its root and the key names below it. Null when malformed or
// beyond the registry's limits.
std::optional<std::vector<std::string>> ParseKeyPath(std::string_view path) {
  std::vector<std::string> steps;
  while (true) {
    auto end = path.find('\\');
    auto step = path.substr(0, end);
    if (step.empty() || NameLength(step) > kLongestKeyName) return std::nullopt;
    if (steps.size() > kDeepestKey) return std::nullopt;
    steps.emplace_back(step);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  bool knownRoot = false;
  for (const auto& root : kPredefinedRoots)
    knownRoot = knownRoot || RegistryNamesEqual(root.name, steps.front());
  if (!knownRoot) return std::nullopt;
  return steps;
}

// The first line that is not blank.
std::string_view FirstLine(std::string_view text) {
  for (auto line : Lines(text)) {
    if (!Trimmed(line).empty()) return Trimmed(line);
  }
  return {};
}

// The file as UTF-8, with the encoding it came in; null when it is in none this format uses.
std::optional<std::pair<std::string, RegFileEncoding>> DecodedText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) {
    auto text = Utf16LeToUtf8(bytes.substr(2));
    if (!text) return std::nullopt;
    return std::make_pair(std::move(*text), RegFileEncoding::kUtf16WithMark);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    if (!IsUtf8(bytes)) return std::nullopt;
    return std::make_pair(std::string(bytes), RegFileEncoding::kUtf8WithMark);
  }
  if (IsUtf8(bytes)) return std::make_pair(std::string(bytes), RegFileEncoding::kUtf8);
  // Only the older version was ever written in the ANSI code page.
  if (FirstLine(bytes) != kOldHeader) return std::nullopt;
  return std::make_pair(AnsiToUtf8(bytes), RegFileEncoding::kAnsi);
}

}  // namespace

std::optional<RegFile> ParseRegFile(std::string_view bytes, std::size_t* failedLine) {
  std::size_t index = 0;
  auto failed = [&](std::size_t line) -> std::optional<RegFile> {
    if (failedLine) *failedLine = line;
    return std::nullopt;
  };
  auto decoded = DecodedText(bytes);
  if (!decoded) return failed(0);
  const std::string& text = decoded->first;
  LineSource source{Lines(text), !text.empty() && text.back() == '\n'};
  const auto& lines = source.lines;

  RegFile file;
  file.format.encoding = decoded->second;
  auto firstBreak = text.find('\n');
  file.format.crlf =
      firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
  while (index < lines.size() && Trimmed(lines[index]).empty()) ++index;
  if (index == lines.size()) return failed(std::max<std::size_t>(index, 1));  // no header
  auto header = Trimmed(lines[index]);
  if (header != kHeader && header != kOldHeader) return failed(index + 1);
  file.format.regedit4 = header == kOldHeader;
  ++index;

  RegistryRoots& roots = file.roots;
  RegistryKey* current = nullptr;  // null before the first section and after a deleting one
  bool inSection = false;
  std::string comment;  // comment lines not yet given to the key or value below them
  for (; index < lines.size(); ++index) {
    auto line = Trimmed(lines[index]);
    if (line.empty()) continue;
    if (line.front() == ';') {
      // Kept as written, but for carriage returns at its end, which a save writes as line ends.
      auto kept = lines[index];
      while (kept.back() == '\r') kept.remove_suffix(1);
      comment += std::string(kept) + "\n";
      continue;
    }
    if (line.front() == '[') {
      // The bracket ends the line: a line that goes on after one was cut inside a name.
      auto close = line.size() - 1;
      if (line.back() != ']') return failed(index + 1);
      auto path = line.substr(1, close - 1);
      bool remove = !path.empty() && path.front() == '-';
      if (remove) path.remove_prefix(1);
      auto steps = ParseKeyPath(path);
      if (!steps) return failed(index + 1);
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
      current->comment += std::exchange(comment, {});
      continue;
    }
    if (!inSection) return failed(index + 1);

    std::string name;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (rest.front() == '"') {
      auto quoted = TakeQuoted(rest);
      if (!quoted) return failed(index + 1);
      name = std::move(*quoted);
    } else {
      return failed(index + 1);
    }
    rest = Trimmed(rest);
    if (rest.empty() || rest.front() != '=') return failed(index + 1);
    rest.remove_prefix(1);
    auto data = ParseData(rest, source, index, file.format.regedit4);
    if (!data) return failed(index + 1);
    if (current == nullptr) continue;  // values of a deleted key go with it
    if (data->remove) {
      current->values.erase(name);
      continue;
    }
    data->value.comment = std::exchange(comment, {});
    current->values.insert_or_assign(std::move(name), std::move(data->value));
  }
  file.trailer = std::move(comment);
  return file;
}

namespace {

std::string Quoted(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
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

// The text of a REG_SZ as a string line can hold it: well-formed UTF-16 of printable
// characters with one zero character at the end. Null when it is not such text.
std::optional<std::string> StringLineText(const RegistryValue& value) {
  const auto& data = value.data;
  if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  if (data[data.size() - 2] != 0 || data.back() != 0) return std::nullopt;
  auto text =
      Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 2));
  if (!text) return std::nullopt;
  for (char c : *text) {
    if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) return std::nullopt;
  }
  return text;
}

// Wraps the byte list after `prefix` the way regedit does: lines of at most 80 characters,
// each continued line ending with a backslash and the next starting with two blanks.
void AppendHexLine(std::string& out, std::size_t lineStart, std::string_view prefix,
                   const std::vector<unsigned char>& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  out.reserve(out.size() + bytes.size() * 3 + bytes.size() / 20 * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (out.size() - lineStart + 3 > 79) {
      out += "\\\n  ";
      lineStart = out.size() - 2;
    }
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
    if (i + 1 != bytes.size()) out += ',';
  }
}

// Appends the value's line; false when REGEDIT4's ANSI text cannot hold its data.
bool AppendValue(std::string& out, const std::string& name, const RegistryValue& value,
                 bool regedit4) {
  out += value.comment;
  std::size_t lineStart = out.size();
  out += name.empty() ? "@=" : Quoted(name) + "=";
  if (auto text = StringLineText(value)) {
    out += Quoted(*text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                           (static_cast<std::uint32_t>(value.data[3]) << 24);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    out += digits;
  } else if (value.type == REG_BINARY) {
    AppendHexLine(out, lineStart, "hex:", value.data);
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    if (IsStringType(value.type) && regedit4) {
      auto ansi = Utf16LeToAnsi(value.data);
      if (AnsiToUtf16Le(ansi) != value.data) return false;
      AppendHexLine(out, lineStart, prefix, ansi);
    } else {
      AppendHexLine(out, lineStart, prefix, value.data);
    }
  }
  out += '\n';
  return true;
}

// Every key below the roots in one pass without recursion, parents before their subkeys.
std::optional<std::string> FormatIn(const RegFile& file, const RegFileFormat& format) {
  std::string out = std::string(format.regedit4 ? kOldHeader : kHeader) + "\n\n";
  for (const auto& [name, root] : file.roots) {
    if (root.values.empty() && root.subkeys.empty() && root.comment.empty()) continue;
    std::vector<std::pair<const RegistryKey*, std::string>> pending{{&root, name}};
    while (!pending.empty()) {
      auto [key, path] = std::move(pending.back());
      pending.pop_back();
      out += key->comment;
      out += "[" + path + "]\n";
      for (const auto& [valueName, value] : key->values) {
        if (!AppendValue(out, valueName, value, format.regedit4)) return std::nullopt;
      }
      out += "\n";
      for (auto entry = key->subkeys.rbegin(); entry != key->subkeys.rend(); ++entry) {
        pending.emplace_back(&entry->second, path + "\\" + entry->first);
      }
    }
  }
  out += file.trailer;
  if (format.crlf) {
    std::string lines;
    lines.reserve(out.size() + out.size() / 16);
    for (char c : out) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    out = std::move(lines);
  }
  switch (format.encoding) {
    case RegFileEncoding::kUtf8:
      return out;
    case RegFileEncoding::kUtf8WithMark:
      return "\xEF\xBB\xBF" + out;
    case RegFileEncoding::kUtf16WithMark:
      return "\xFF\xFE" + Utf8ToUtf16Le(out).value_or(std::string());
    case RegFileEncoding::kAnsi: {
      // Every character must have its byte, and the bytes must not read as other UTF-8 text.
      auto ansi = Utf8ToAnsi(out).value_or(std::string());
      if (AnsiToUtf8(ansi) != out || (ansi != out && IsUtf8(ansi))) return std::nullopt;
      return ansi;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string FormatRegFile(const RegFile& file) {
  if (auto text = FormatIn(file, file.format)) return std::move(*text);
  return *FormatIn(file, RegFileFormat{});
}

}  // namespace platform::portable
