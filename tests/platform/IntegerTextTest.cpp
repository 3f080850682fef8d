/*
 * Checks rtl::TryStrToInt against a table of texts and expected results, where an empty optional
 * means the text must be refused. It then checks that rtl::StrToInt raises EConvertError quoting
 * the whole text, and that rtl::IntToStr writes plain decimal. Each table row runs as its own
 * parameterised test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ErrorOf.h"
#include "rtl/SysUtils.h"

namespace {

using tarvex::test::ErrorOf;

struct Case {
  std::string text;
  std::optional<std::int32_t> value;  // nullopt: not valid integer text
};

class IntegerText : public ::testing::TestWithParam<Case> {};

TEST_P(IntegerText, ReadsAsTheRuleSays) {
  const Case& c = GetParam();
  // Two optionals compare equal only when both are empty or both hold the same value, so a refused
  // text must give nullopt and nothing else; the brackets make leading or trailing spaces visible
  // in the failure.
  EXPECT_EQ(rtl::TryStrToInt(c.text), c.value) << "text: [" << c.text << "]";
}

// The hex rows fill the 32 bits as a bit pattern: $FFFFFFFF reads as -1 and $80000000 as the
// lowest int, and a minus sign negates that pattern, so -$FFFFFFFF is 1. Extra leading zeros are
// accepted, but a ninth significant digit is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    ::testing::Values(
        // Decimal, signs and leading zeros (not octal).
        Case{"0", 0}, Case{"15", 15}, Case{"-7", -7}, Case{"+7", 7}, Case{"007", 7},
        Case{"0030", 30}, Case{"-10", -10}, Case{"-0", 0},
        // Only code 32 is skipped, and only in front.
        Case{"  20", 20}, Case{" -5", -5}, Case{"20 ", std::nullopt},
        Case{"\t20", std::nullopt}, Case{"- 5", std::nullopt},
        // Hexadecimal prefixes.
        Case{"$1E", 30}, Case{"0x1E", 30}, Case{"0X1E", 30}, Case{"x1e", 30}, Case{"X1e", 30},
        Case{"-$10", -16}, Case{"$FFFFFFFF", -1}, Case{"$80000000", -2147483648},
        Case{"-$FFFFFFFF", 1}, Case{"$000000000001", 1}, Case{"$100000000", std::nullopt},
        Case{"0x", std::nullopt}, Case{"$", std::nullopt}, Case{"$G", std::nullopt},
        Case{"00x1", std::nullopt},
        // Range of decimal values.
        Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483648},
        Case{"2147483648", std::nullopt}, Case{"-2147483649", std::nullopt},
        Case{"99999999999999999999999", std::nullopt},
        // Nothing to read, or something else.
        Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"-", std::nullopt},
        Case{"+", std::nullopt}, Case{"12abc", std::nullopt}, Case{"abc", std::nullopt},
        Case{"1.5", std::nullopt}, Case{"1e3", std::nullopt}, Case{"yes", std::nullopt},
        Case{"--1", std::nullopt}));

TEST(StrToInt, InvalidTextRaisesWithTheWholeText) {
  // The trailing space makes the text invalid, and the message quotes it unchanged, spaces and
  // all.
  const auto error = ErrorOf<rtl::EConvertError>([] { rtl::StrToInt(" 20 "); });
  ASSERT_TRUE(error) << "no error raised";
  EXPECT_STREQ(error->what(), "' 20 ' is not a valid integer value");
}

TEST(IntToStr, WritesShortestDecimal) {
  EXPECT_EQ(rtl::IntToStr(30), "30");
  EXPECT_EQ(rtl::IntToStr(-10), "-10");
  // Written as a subtraction because the literal 2147483648 does not fit in an int.
  EXPECT_EQ(rtl::IntToStr(-2147483647 - 1), "-2147483648");
}

}  // namespace
