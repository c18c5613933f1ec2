/*
 * Checks that enumName and enumFromName translate between enum values and their texts in both
 * directions, and that a text without an exact match reads as nullopt.
 */
#include "core/DeviceType.h"
#include "core/ThemeMode.h"
#include "core/WebcamFrameRate.h"
#include "core/WebcamPreviewCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(EnumNamesTest, ValuesGoByTheirExactNames) {
    EXPECT_EQ(enumName(DeviceType::thisDevice), QStringLiteral("thisDevice"));
    // The text can differ from the C++ name, as auto is a keyword; "automatic" is therefore
    // refused below.
    EXPECT_EQ(enumName(WebcamFrameRate::automatic), QStringLiteral("auto"));
    EXPECT_EQ(enumFromName<DeviceType>(u"android"), DeviceType::android);
    EXPECT_EQ(enumFromName<DeviceType>(u"windows"), DeviceType::windows);
    EXPECT_EQ(enumFromName<WebcamFrameRate>(u"auto"), WebcamFrameRate::automatic);
    EXPECT_EQ(enumFromName<WebcamPreviewCodec>(u"vp8"), WebcamPreviewCodec::vp8);
    // Letter case counts, and nothing else is matched.
    for (const char16_t* text : {u"Windows", u"linux", u"", u"windows ", u"automatic"}) {
        EXPECT_EQ(enumFromName<DeviceType>(text), std::nullopt);
        EXPECT_EQ(enumFromName<WebcamFrameRate>(text), std::nullopt);
    }
    EXPECT_EQ(enumFromName<ThemeMode>(u"Dark"), std::nullopt);
}

// The values are cast from 0 upwards, so each bound is the number of values tried: a new value at
// the end is covered only once its bound is raised.
TEST(EnumNamesTest, EveryValueReadsBackFromItsName) {
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(enumFromName<DeviceType>(enumName(DeviceType(i))), DeviceType(i));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(enumFromName<WebcamFrameRate>(enumName(WebcamFrameRate(i))), WebcamFrameRate(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(enumFromName<ThemeMode>(enumName(ThemeMode(i))), ThemeMode(i));
}

} // namespace
