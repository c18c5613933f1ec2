/*
 * Checks that a container creates a provider's value on the first read and reuses it, and that a
 * required provider throws until it is overridden.
 */
#include "core/Container.h"

#include <gtest/gtest.h>

namespace {
const Provider<int> required = requiredProvider<int>("requiredProvider");
int created = 0;
const Provider<int> counted{"counted", [](Container&) {
                                ++created;
                                return std::make_shared<int>(7);
                            }};
const Provider<int> derived{"derived",
                            [](Container& c) { return std::make_shared<int>(c.read(counted) * 2); }};
} // namespace

TEST(Container, RequiredProviderFailsWithoutOverride) {
    Container container;
    try {
        container.read(required);
        FAIL();
    } catch (const ProviderError& e) {
        EXPECT_STREQ(e.what(), "requiredProvider not initialized");
    }
}

TEST(Container, OverrideAndCreateOnce) {
    Container container({Container::overrideWith(required, std::make_shared<int>(3))});
    EXPECT_EQ(container.read(required), 3);
    // The counter is shared by the whole file, so it starts from zero here. Reading derived
    // creates counted on the way (7 * 2 = 14), and the direct read after it must reuse that value,
    // leaving the count at 1.
    created = 0;
    EXPECT_EQ(container.read(derived), 14);
    EXPECT_EQ(container.read(counted), 7);
    EXPECT_EQ(created, 1);
}
