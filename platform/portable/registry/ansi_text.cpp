/*
 * Converts text between Windows-1252, UTF-8 and UTF-16LE, one code point at a time. UTF-8 input is
 * validated in EachCodePoint and UTF-8 output is built by AppendUtf8, while AnsiToCodePoint and
 * CodePointToAnsi translate single code page bytes. Malformed Unicode makes the functions that
 * return an optional give null, whereas a well-formed character outside the code page becomes '?'.
 * Utf16LeToAnsi has no failure result, so it also accepts unpaired surrogates and an odd length.
 */
#include "platform/portable/registry/ansi_text.h"

#include <array>
#include <cstdint>

namespace platform::portable {
namespace {

// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes map to the control characters of
// the same value, as the system's own conversion does, so every byte survives a round trip.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t AnsiToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// Searches the table backwards for what is not the same in both: 0x20AC is entry 0 and gives byte
// 0x80. Code points 0x80 to 0x9F take the search too, as only the five unassigned ones are in the
// table; 0x80 itself becomes '?'.
unsigned char CodePointToAnsi(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<unsigned char>(codePoint);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
  }
  return '?';
}

namespace {

// Does not check `c`: the callers pass neither surrogates nor values above 0x10FFFF. 0x20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls `emit` with each code point of a UTF-8 text; false when the text is malformed.
template <typename Emit>
bool EachCodePoint(std::string_view text, Emit emit) {
  // Code points ahead of a malformed sequence have already been emitted when false comes back, so
  // a caller must drop what it gathered.
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      emit(lead);
      ++i;
      continue;
    }
    int extra = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
    } else {
      return false;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) return false;
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Indexed by `extra`: a value that a shorter sequence could hold is refused, such as C0 80,
    // which decodes to 0.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    emit(c);
    i += extra + 1;
  }
  return true;
}

// The code points of a UTF-8 text; null when it is malformed.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  if (!EachCodePoint(text, [&out](char32_t c) { out += c; })) return std::nullopt;
  return out;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  return EachCodePoint(text, [](char32_t) {});
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  for (char c : ansi) AppendUtf8(out, AnsiToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  auto decoded = DecodeUtf8(utf8);
  if (!decoded) return std::nullopt;
  std::string out;
  for (char32_t c : *decoded) out += static_cast<char>(CodePointToAnsi(c));
  return out;
}

std::vector<unsigned char> AnsiToUtf16Le(const std::vector<unsigned char>& ansi) {
  std::vector<unsigned char> out;
  for (unsigned char byte : ansi) {
    char32_t c = AnsiToCodePoint(byte);
    out.push_back(static_cast<unsigned char>(c & 0xFF));
    // One unit is enough, because every character of the code page lies below 0x10000; the output
    // is exactly twice as long.
    out.push_back(static_cast<unsigned char>(c >> 8));
  }
  return out;
}

std::vector<unsigned char> Utf16LeToAnsi(const std::vector<unsigned char>& utf16) {
  std::vector<unsigned char> out;
  std::size_t i = 0;
  for (; i + 1 < utf16.size(); i += 2) {
    char32_t unit = utf16[i] | (utf16[i + 1] << 8);
    // A surrogate pair is one character the code page lacks.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < utf16.size()) {
      char32_t low = utf16[i + 2] | (utf16[i + 3] << 8);
      // Skipping the low half makes a pair yield a single '?'; an unpaired surrogate falls through
      // and gives one as well.
      if (low >= 0xDC00 && low <= 0xDFFF) i += 2;
    }
    out.push_back(CodePointToAnsi(unit));
  }
  if (i < utf16.size()) out.push_back(utf16[i]);  // an odd last byte stays as it is
  return out;
}

std::optional<std::string> Utf16LeToUtf8(std::string_view utf16) {
  if (utf16.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < utf16.size(); i += 2) {
    char32_t unit =
        static_cast<unsigned char>(utf16[i]) | (static_cast<unsigned char>(utf16[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= utf16.size()) return std::nullopt;
      char32_t low = static_cast<unsigned char>(utf16[i + 2]) |
                     (static_cast<unsigned char>(utf16[i + 3]) << 8);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::optional<std::string> Utf8ToUtf16Le(std::string_view utf8) {
  auto decoded = DecodeUtf8(utf8);
  if (!decoded) return std::nullopt;
  std::string out;
  out.reserve(decoded->size() * 2);
  auto unit = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (char32_t c : *decoded) {
    if (c < 0x10000) {
      unit(c);
    } else {
      // The reverse split: 0x1F600 less 0x10000 is 0xF600, which gives 0xD800 + 0x3D and 0xDC00 +
      // 0x200.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace platform::portable
