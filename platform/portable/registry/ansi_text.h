// The registry holds text in the 8-bit ANSI code page (Windows-1252); the export file holds
// Unicode. These convert between the two; a character the code page lacks becomes '?'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::portable {

// One ANSI byte as its Unicode character, and back.
char32_t AnsiToCodePoint(unsigned char byte);
unsigned char CodePointToAnsi(char32_t codePoint);

// True when `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

std::string AnsiToUtf8(std::string_view ansi);
// Null when `utf8` is not well-formed UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

std::vector<unsigned char> AnsiToUtf16Le(const std::vector<unsigned char>& ansi);
std::vector<unsigned char> Utf16LeToAnsi(const std::vector<unsigned char>& utf16);

// A whole UTF-16LE text (without its byte-order mark) as UTF-8; null when malformed.
std::optional<std::string> Utf16LeToUtf8(std::string_view utf16);
// Well-formed UTF-8 as UTF-16LE; null when malformed.
std::optional<std::string> Utf8ToUtf16Le(std::string_view utf8);

}  // namespace platform::portable
