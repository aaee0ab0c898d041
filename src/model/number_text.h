#ifndef HABITATS_MODEL_NUMBER_TEXT_H_
#define HABITATS_MODEL_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

// A number at the start of a line, cut into the parts that formatted
// extraction from a stream reads, in one pass over the line: the value and
// the check of whether the save writes the line back both come from the
// parts, so neither reads the line again.

// An integer: white space, a sign, digits, and whatever follows them.
struct IntegerText {
  std::string_view space;
  std::string_view sign;  // "", "+" or "-"
  std::string_view digits;
  std::string_view rest;
};

IntegerText integerTextOf(std::string_view line);

// The integer that extraction reads: 0 without digits, the nearest limit of
// the type when out of range.
int32_t valueOf(const IntegerText& text);

// A real, as extraction collects it: white space, a sign, the whole digits,
// perhaps a point and the fraction's digits, then an exponent mark ('e' or
// 'E', only after a digit) with its sign and digits, and whatever follows.
struct RealText {
  std::string_view space;
  std::string_view sign;  // "", "+" or "-"
  std::string_view whole;
  bool point = false;
  std::string_view fraction;
  char exponentMark = 0;          // 0 for none
  std::string_view exponentSign;  // "", "+" or "-"
  std::string_view exponentDigits;
  std::string_view rest;
};

RealText realTextOf(std::string_view line);

// The real that extraction reads: 0 unless all that was collected is a
// number, the largest finite value of either sign when out of range.
double valueOf(const RealText& text);

#endif  // HABITATS_MODEL_NUMBER_TEXT_H_
