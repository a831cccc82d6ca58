// A value of any kind for the optional parameters that take one: not given, a number, a
// boolean or a text, converted as the registry class needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace settings {

class VariantValue {
 public:
  VariantValue() = default;  // not given
  VariantValue(std::int32_t number) : value_(number) {}
  VariantValue(double number) : value_(number) {}
  VariantValue(bool flag) : value_(flag) {}
  VariantValue(const char* text) : value_(std::string(text)) {}
  VariantValue(std::string text) : value_(std::move(text)) {}

  bool IsMissing() const { return std::holds_alternative<std::monostate>(value_); }

  // The 32-bit integer the value stands for: integral numbers as they are, fractions to the
  // nearest integer with halves to the even one, a boolean as -1 or 0, a text that reads as a
  // number as that number. None when the value has no such integer (or is not given).
  std::optional<std::int32_t> ToLong() const;

  // The value's text when it is one.
  const std::string* Text() const { return std::get_if<std::string>(&value_); }

  // Equal to the boolean true: true itself, or a number (or a text reading as one) equal to -1.
  bool EqualsTrue() const;

 private:
  std::variant<std::monostate, std::int32_t, double, bool, std::string> value_;
};

// The number a text reads as: optional blanks, a sign, digits with an optional decimal point
// and an optional exponent. None for any other text.
std::optional<double> NumberInText(const std::string& text);

}  // namespace settings
