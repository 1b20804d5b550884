/*
 * Pins the exact text numbers turn into: floats with at most seven significant digits, in fixed or
 * exponent form by size, and integers as plain digits. The strings are compared whole, so a change
 * of rounding, exponent style or locale shows up here.
 */
#include "platform/format.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "support/locale.hpp"

namespace cp {
namespace {

TEST(FormatFloat, GeneralFormWithSevenSignificantDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // Fixed form covers decimal exponents -4 to 6, taken after rounding: 9999999 stays fixed while
    // 10000000 becomes 1E+07, and 0.0001 stays fixed while 1e-5 becomes 1E-05. Trailing zeros are
    // dropped, and negative zero loses its sign.
    const Case cases[] = {
        {0.0006f, "0.0006"},
        {0.0091f, "0.0091"},
        {0.34f, "0.34"},
        {0.016f, "0.016"},
        {0.0001f, "0.0001"},  // 9.99999974e-5 rounds up to exponent -4: still fixed
        {2.5f * 0.0001f, "0.00025"},
        {1.0f, "1"},
        {35.5f, "35.5"},
        {20.0f, "20"},
        {20.75f, "20.75"},
        {1e-5f, "1E-05"},
        {0.00001234f, "1.234E-05"},
        {12345678.0f, "1.234568E+07"},
        {1234567.0f, "1234567"},
        {9999999.0f, "9999999"},
        {10000000.0f, "1E+07"},
        {16777215.0f, "1.677722E+07"},
        {12345685.0f, "1.234569E+07"},  // an exact tie rounds away from zero
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.3333333"},
        {123.456789f, "123.4568"},
        {100.0f, "100"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {-3.5f, "-3.5"},
        {-0.0006f, "-0.0006"},
        {-12345678.0f, "-1.234568E+07"},
        {std::numeric_limits<float>::max(), "3.402823E+38"},
        {std::numeric_limits<float>::min(), "1.175494E-38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFloat(c.value), c.text) << c.text;
}

TEST(FormatInt, PlainDigits) {
    EXPECT_EQ(formatInt(0), "0");
    EXPECT_EQ(formatInt(1234567), "1234567");
    EXPECT_EQ(formatInt(-42), "-42");
    // The smallest int has no positive counterpart, so negating it before printing would overflow.
    EXPECT_EQ(formatInt(std::numeric_limits<int>::min()), "-2147483648");
}

TEST(FormatFloat, IgnoresTheCLocale) {
    const char* found = testing::switchToGermanLocale();
    if (!found) GTEST_SKIP() << "no German locale installed";
    // German writes a decimal comma. The locale belongs to the whole process, so both texts are
    // made first and "C" is set again before they are checked.
    const std::string text = formatFloat(20.75f);
    const std::string big = formatFloat(12345678.0f);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "20.75");
    EXPECT_EQ(big, "1.234568E+07");
}

}  // namespace
}  // namespace cp
