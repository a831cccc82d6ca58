// The registry export format: the text the file store keeps, as regedit writes it and reads it
// back, in its two versions ("Windows Registry Editor Version 5.00" and the older "REGEDIT4").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/portable/registry/registry_tree.h"

namespace platform::portable {

// One tree per predefined root named in the file ("HKEY_CURRENT_USER", ...).
using RegistryRoots = std::map<std::string, RegistryKey, RegistryNameLess>;

enum class RegFileEncoding {
  kUtf8,           // without a byte-order mark: what a new file gets
  kUtf8WithMark,   // with one
  kUtf16WithMark,  // UTF-16LE with its mark, as regedit writes version 5.00
  kAnsi,           // the ANSI code page, as regedit writes REGEDIT4
};

// How a file was written, so that a save writes it the same way.
struct RegFileFormat {
  RegFileEncoding encoding = RegFileEncoding::kUtf8;
  bool regedit4 = false;  // the older header, whose text values are ANSI bytes, not UTF-16
  bool crlf = false;      // lines end with CR LF
  bool operator==(const RegFileFormat&) const = default;
};

struct RegFile {
  RegistryRoots roots;
  RegFileFormat format;
  std::string trailer;  // comment lines after the last key or value
};

// Null when the bytes are not a file of this format, or were cut short. A last line without a
// line break counts when it is whole: a section needs its bracket, a string its closing quote,
// a dword all eight of its digits (elsewhere one to eight, as regedit takes), and a hex list must
// not stop at a comma or a continuation. `failedLine`, when given, gets the number (from 1) of the
// line that could not be read, or 0 when the bytes are in no encoding of the format.
std::optional<RegFile> ParseRegFile(std::string_view bytes, std::size_t* failedLine = nullptr);

// The file in its own format, or in the format of a new file (UTF-8 without a mark, version
// 5.00, LF) when its own cannot hold every name and value; every key gets its own section, so
// empty keys survive.
std::string FormatRegFile(const RegFile& file);

}  // namespace platform::portable
