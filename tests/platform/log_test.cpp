/*
 * Checks that the capturing log finds lines by case-sensitive part of their text and by level, and
 * that the stderr log prefixes the level and can drop info lines.
 */
#include <gtest/gtest.h>

#include "platform/log.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

TEST(LogTest, CapturingLogFindsAndCountsByTextAndLevel) {
    CapturingLog log;
    log.info("coin dropped");
    log.warning("no tap action left");
    log.warning("no tap action left");
    EXPECT_TRUE(log.contains("tap action"));
    EXPECT_FALSE(log.contains("Tap action"));
    EXPECT_EQ(log.count("no tap action left"), 2);
    // "tap" occurs only in the warnings, so the level narrows the count to none.
    EXPECT_EQ(log.count(LogLevel::Info, "tap"), 0);
    EXPECT_EQ(log.count(LogLevel::Warning, "tap"), 2);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.lines()[0].text, "coin dropped");
    log.clear();
    EXPECT_TRUE(log.lines().empty());
}

TEST(LogTest, StderrLogPrefixesLevelsAndCanSilenceInfo) {
    StderrLog log;
    testing::internal::CaptureStderr();
    log.info("one");
    log.warning("two");
    // Takes effect from the next line on: "three" is missing below, while warnings still appear.
    log.setShowInfo(false);
    log.info("three");
    log.warning("four");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[info] one\n[warning] two\n[warning] four\n");
}

}  // namespace
}  // namespace cp
