/*
 * Checks which properties of an access record count when records are compared and passwords are
 * matched.
 */
#include "common/ksaccess.h"

#include <gtest/gtest.h>

namespace {

TEST(Access, ComparesLevelsOnlyAndPasswordsWithoutCase) {
    KSCAccess user;
    user.Level(KSCAccess::teLevel{3});
    EXPECT_TRUE(user.IsPasswordEqual(""));
    user.Password("Sesame");
    EXPECT_TRUE(user.IsPasswordEqual("sESAME"));
    EXPECT_FALSE(user.IsPasswordEqual("Sesam"));

    KSCAccess other(user);
    // Clearing Enables must not affect equality; ordering follows the level, 3 before 255.
    other.Enables(0);
    EXPECT_TRUE(user == other);
    other.Level(KSCAccess::teLevel{255});
    EXPECT_TRUE(user < other);
    EXPECT_TRUE(other.IsSuperUser());
    EXPECT_FALSE(user.IsSuperUser());
}

}  // namespace
