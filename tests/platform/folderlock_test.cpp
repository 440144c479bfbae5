#include "platform/folderlock.h"
#include "platform/regularfile.h"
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

// The lock file is opened by the lock itself, not by the checked open of the readers: a
// socket under its name is refused all the same and named as the readers name it.
TEST(FolderLock, ASocketUnderTheLocksNameIsNamedAsNoRegularFile)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("folder.lock"));
    testsupport::makeNonRegular(path, testsupport::NonRegular::Socket);
    for (const auto kind : {platform::FolderLock::Kind::Shared, platform::FolderLock::Kind::Exclusive}) {
        QString why;
        EXPECT_FALSE(platform::FolderLock::take(home.path(), kind, why));
        EXPECT_EQ(why, QStringLiteral("文件夹锁%1打不开：%2").arg(path, platform::notRegularFileReason()));
    }
}
