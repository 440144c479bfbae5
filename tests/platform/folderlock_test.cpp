#include "platform/folderlock.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

// Kavrel and Rondix take the folder shared, kavrel-setup exclusively for a password change.
TEST(FolderLock, SharedHoldersExcludeOnlyTheExclusiveOne)
{
    testsupport::TempHome home;
    QString why;
    auto setup = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Exclusive, why);
    ASSERT_TRUE(setup) << why.toStdString();
    EXPECT_FALSE(platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why));
    EXPECT_TRUE(why.contains(QStringLiteral("kavrel-setup"))) << why.toStdString();
    EXPECT_FALSE(platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Exclusive, why));
    setup.reset();
    auto one = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why);
    auto two = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why);
    EXPECT_TRUE(one && two);
    EXPECT_FALSE(platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Exclusive, why));
}
