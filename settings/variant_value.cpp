/*
 * Turns a stored value into a number, and from there into a 32-bit integer or a yes/no answer.
 * AsNumber() is the common first step of ToLong() and EqualsTrue(): it widens the stored kind to a
 * double and passes text to NumberInText(). A value that is not given, or a text that is no
 * number, yields nothing there, so ToLong() gives none and EqualsTrue() gives false.
 */
#include "settings/variant_value.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/rounding.h"

namespace settings {
namespace {

std::optional<std::int32_t> LongFromNumber(double number) {
  if (!std::isfinite(number)) return std::nullopt;
  // Out of range once rounded: no 32-bit value.
  if (number < std::numeric_limits<std::int32_t>::min() - 0.5 ||
      number >= std::numeric_limits<std::int32_t>::max() + 0.5) {
    // The two limits differ because halves go to the even integer: -2147483648.5 rounds to
    // -2147483648 and passes, while 2147483647.5 would round to 2147483648 and is refused.
    return std::nullopt;
  }
  return common::RoundHalfEven(number);
}

std::optional<double> AsNumber(
    const std::variant<std::monostate, std::int32_t, double, bool, std::string>& value) {
  if (auto* number = std::get_if<std::int32_t>(&value)) return *number;
  if (auto* number = std::get_if<double>(&value)) return *number;
  if (auto* flag = std::get_if<bool>(&value)) return *flag ? -1.0 : 0.0;
  if (auto* text = std::get_if<std::string>(&value)) return NumberInText(*text);
  return std::nullopt;
}

}  // namespace

std::optional<double> NumberInText(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  std::size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  std::string trimmed = text.substr(begin, end - begin + 1);
  // Only the plain decimal form; strtod alone would also take hex, "inf" and "nan".
  std::size_t i = 0;
  // Moves past a run of digits; gives whether there was one.
  auto skipDigits = [&] {
    std::size_t start = i;
    while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i]))) ++i;
    return i > start;
  };
  if (trimmed[i] == '+' || trimmed[i] == '-') ++i;
  bool digits = skipDigits();
  if (i < trimmed.size() && trimmed[i] == '.') {
    ++i;
    // skipDigits() has to come first: with "1.5" digits is already true, and the other order would
    // skip the call and leave i on the 5.
    digits = skipDigits() || digits;
  }
  if (!digits) return std::nullopt;
  if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
    if (!skipDigits()) return std::nullopt;
  }
  if (i != trimmed.size()) return std::nullopt;
  return std::strtod(trimmed.c_str(), nullptr);
}

std::optional<std::int32_t> VariantValue::ToLong() const {
  auto number = AsNumber(value_);
  if (!number) return std::nullopt;
  return LongFromNumber(*number);
}

bool VariantValue::EqualsTrue() const {
  auto number = AsNumber(value_);
  return number && *number == -1.0;
}

}  // namespace settings
