/*
 * Checks the text form of a Vec3 in both directions: three decimals joined by commas when written,
 * and the first three parts when read. Two tests run tables of cases through vector3ToString and
 * vector3FromString, a third feeds the output of one into the other, and the last repeats both
 * calls under a German locale. No state is shared except the process locale, which the last test
 * must put back.
 */
#include "persistence/vector_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "support/locale.hpp"

namespace cp {
namespace {

TEST(VectorText, WritesThreeDecimalsRoundedHalfAwayFromZero) {
    struct Case {
        Vec3 v;
        const char* text;
    };
    const Case cases[] = {
        {{1.2345f, 0, -3}, "1.235,0.000,-3.000"},
        {{1.25f, 0.075f, -3}, "1.250,0.075,-3.000"},
        // Exact binary ties: to_chars alone would round these to even.
        {{0.0625f, -0.0625f, 2.0625f}, "0.063,-0.063,2.063"},
        {{-0.0004f, -0.0f, 0.0004999f}, "0.000,0.000,0.000"},   // never "-0.000"
        {{-0.0005f, 0.9995f, 9.9995f}, "-0.001,0.999,10.000"},  // the exact values lie off the ties
        {{359.9996f, 123456.789f, -16777216.0f}, "360.000,123456.789,-16777216.000"},
        {{1e-30f, std::numeric_limits<float>::denorm_min(), 3.0e38f},
         "0.000,0.000,300000000549775575777803994281145270272.000"},
    };
    // The float nearest to 0.9995 lies just below it and gives 0.999; the one nearest to 9.9995
    // lies just above and gives 10.000.
    for (const auto& c : cases) EXPECT_EQ(vector3ToString(c.v), c.text);
    EXPECT_EQ(vector3ToString({std::nanf(""), INFINITY, -INFINITY}), "NaN,Infinity,-Infinity");
}

// A part must be a number from end to end, so "1,2,3x" fails, while whatever follows the third
// comma is ignored, so "1,2,3,junk,more" passes. 1e39 is refused because it is beyond the largest
// float, about 3.4e38.
TEST(VectorText, ReadsTheFirstThreeParts) {
    struct Case {
        const char* text;
        std::optional<Vec3> v;
    };
    const Case cases[] = {
        {"1.235,0.000,-3.000", Vec3{1.235f, 0, -3}},
        {"1,2,3,4", Vec3{1, 2, 3}},
        {"1,2,3,", Vec3{1, 2, 3}},
        {"1,2,3,junk,more", Vec3{1, 2, 3}},
        {"+1.5,-2,1e2", Vec3{1.5f, -2, 100}},
        {".5,5.,-0", Vec3{0.5f, 5, 0}},
        {"1,2", std::nullopt},
        {"1,2,", std::nullopt},
        {"", std::nullopt},
        {",,", std::nullopt},
        {"1,,3", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,x", std::nullopt},
        {"1,2,3x", std::nullopt},
        {" 1,2,3", std::nullopt},
        {"1,2 ,3", std::nullopt},
        {"+-1,2,3", std::nullopt},
        {"++1,2,3", std::nullopt},
        {"nan,0,0", std::nullopt},
        {"0,inf,0", std::nullopt},
        {"0,0,-infinity", std::nullopt},
        {"1e39,0,0", std::nullopt},
        {"0x10,0,0", std::nullopt},
        {"1.5;2.5;3.5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vector3FromString(c.text), c.v) << c.text;
}

TEST(VectorText, RoundTripsWithinTheRounding) {
    for (Vec3 v : {Vec3{1.2345f, 0, -3}, Vec3{-12.3456f, 99.9999f, 0.0005f}, Vec3{359.999f, 0.001f, 180}}) {
        const auto back = vector3FromString(vector3ToString(v));
        ASSERT_TRUE(back);
        // The tolerance is half of the last written decimal. 0.0005f reaches it exactly: it is
        // written as 0.001, and the bound itself still passes.
        EXPECT_NEAR(back->x, v.x, 0.0005f);
        EXPECT_NEAR(back->y, v.y, 0.0005f);
        EXPECT_NEAR(back->z, v.z, 0.0005f);
        // Writing the value that was read back must give the same text, so repeated saving does
        // not drift.
        EXPECT_EQ(vector3ToString(*back), vector3ToString(v));
    }
}

TEST(VectorText, IgnoresAGermanLocale) {
    const char* found = testing::switchToGermanLocale();
    if (!found) GTEST_SKIP() << "no German locale installed";
    const std::locale previous = std::locale::global(std::locale(found));
    // German uses a decimal comma, which would be confused with the separator between the parts.
    // Both results are kept and compared after the locale is restored.
    const std::string text = vector3ToString({1.25f, 0.075f, -3});
    const auto back = vector3FromString("1.5,2.25,-3");
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "1.250,0.075,-3.000");
    EXPECT_EQ(back, (Vec3{1.5f, 2.25f, -3}));
}

}  // namespace
}  // namespace cp
