#include "platform/folderlock.h"
#include "platform/regularfile.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Kavrel and Rondix take the folder shared, kavrel-setup exclusively for a password change.
TEST(FolderLock, SharedHoldersExcludeOnlyTheExclusiveOne)
{
    testsupport::TempHome home;
    QString why;
    auto setup = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Exclusive, why);
    ASSERT_TRUE(setup) << why.toStdString();
    // The holder is named by its process (this test program holds it here).
    const QString holder = QStringLiteral("（进程%1）").arg(QCoreApplication::applicationPid());
    std::vector<platform::LockHolder> holders;
    EXPECT_FALSE(platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why, holders));
    EXPECT_TRUE(why.contains(holder) && why.contains(QStringLiteral("请等它结束后再启动"))) << why.toStdString();
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders.front().pid, QCoreApplication::applicationPid());
    EXPECT_FALSE(platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Exclusive, why));
    setup.reset();
    auto one = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why);
    auto two = platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Shared, why);
    EXPECT_TRUE(one && two);
    EXPECT_FALSE(platform::FolderLock::take(home.path(), platform::FolderLock::Kind::Exclusive, why));
    EXPECT_TRUE(why.contains(holder) && why.contains(QStringLiteral("请先关闭"))) << why.toStdString();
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

// One kavrel-setup run at a time: the run locks the folder itself (reached through a link
// too), makes no file for it, and a second run is told which process holds it.
TEST(FolderLock, ASetupRunHoldsTheFolderItselfAgainstASecondRun)
{
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));
    const QString link = home.file(QStringLiteral("link"));
    QString why;
    auto first = platform::FolderLock::takeSetupRun(folder, why);
    ASSERT_TRUE(first) << why.toStdString();
    ASSERT_TRUE(QFile::link(folder, link));
    for (const QString& path : {folder, link}) {
        EXPECT_FALSE(platform::FolderLock::takeSetupRun(path, why)) << path.toStdString();
        EXPECT_EQ(why, QStringLiteral("另一个kavrel-setup（进程%1）正在处理程序文件夹%2，请等它结束后再运行")
                           .arg(QCoreApplication::applicationPid())
                           .arg(path));
    }
    EXPECT_TRUE(QDir(folder).isEmpty()) << "no file is made for the lock";
    // Kavrel and Rondix take their own lock meanwhile: a code option works while they run.
    EXPECT_TRUE(platform::FolderLock::take(folder, platform::FolderLock::Kind::Shared, why)) << why.toStdString();
    first.reset();
    EXPECT_TRUE(platform::FolderLock::takeSetupRun(link, why)) << why.toStdString();
}

// The lock of a folder itself (the bench holds bench/ so): made when missing and said so,
// refused to a second taker with its holder named, and never counted on a folder that
// was removed and made anew after it was opened.
TEST(FolderLock, AFolderLockNamesItsHolderAndHoldsOnlyTheFolderAtThePath)
{
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("bench"));
    std::vector<platform::LockHolder> holders;
    QString why;
    bool made = false;
    auto first = platform::FolderLock::takeFolder(folder, holders, why, platform::FolderLock::Making::Itself, &made);
    ASSERT_TRUE(first) << why.toStdString();
    EXPECT_TRUE(made);
    EXPECT_TRUE(QDir(folder).isEmpty()) << "no file is made for the lock";

    EXPECT_FALSE(platform::FolderLock::takeFolder(folder, holders, why, platform::FolderLock::Making::Itself, &made));
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_FALSE(made);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders.front().pid, QCoreApplication::applicationPid());
    ASSERT_EQ(platform::lockHolders(folder).size(), 1u);
    EXPECT_EQ(platform::lockHolders(folder).front().pid, QCoreApplication::applicationPid());
    EXPECT_EQ(platform::holdersText(holders, QStringLiteral("?")),
              QStringLiteral("%1（进程%2）").arg(holders.front().program).arg(QCoreApplication::applicationPid()));

    // The holder removes the folder it made and lets go; a folder made anew at the path is
    // another folder, free.
    ASSERT_TRUE(QDir().rmdir(folder));
    first.reset();
    ASSERT_TRUE(QDir().mkpath(folder));
    auto again = platform::FolderLock::takeFolder(folder, holders, why, platform::FolderLock::Making::Itself, &made);
    EXPECT_TRUE(again) << why.toStdString();
    EXPECT_FALSE(made);
}

// What a lock of a folder makes where the folder is missing: the bench makes bench/ itself
// only in a program folder that is there (a mistyped one is named as missing, and nothing
// is made), a setup run makes a new installation's folder with its parents; what cannot
// be made is named with the system's reason.
TEST(FolderLock, AFolderLockMakesOnlyTheFolderItMayMake)
{
    struct Case {
        const char* name;
        const char* folder;    // below the test's folder
        bool setupRun;         // taken as a kavrel-setup run takes it, else as the bench does
        const char* error;     // "": taken and made; else the message, %1 the test's folder
    };
    const Case cases[] = {
        {"a missing folder in one that is there", "bench", false, ""},
        {"a mistyped program folder", "kavrl/home/bench", false, "文件夹%1/kavrl/home不存在"},
        {"a folder below a file", "plain/bench", false, "文件夹%1/plain/bench建不成：Not a directory"},
        {"a link to nothing", "dangling", false, "文件夹%1/dangling建不成：File exists"},
        {"a new installation's folder", "new/deeper/install", true, ""},
        {"a new installation below a file", "plain/install", true, "程序文件夹%1/plain/install建不成：Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        testsupport::writeBytes(home.file(QStringLiteral("plain")), {'x'});
        ASSERT_TRUE(QFile::link(home.file(QStringLiteral("nowhere")), home.file(QStringLiteral("dangling"))));
        const QString folder = home.file(QString::fromUtf8(c.folder));
        const auto before = testsupport::snapshotOf(home.path());
        QString why;
        bool made = false;
        std::vector<platform::LockHolder> holders;
        const auto lock = c.setupRun
                              ? platform::FolderLock::takeSetupRun(folder, why)
                              : platform::FolderLock::takeFolder(folder, holders, why,
                                                                 platform::FolderLock::Making::Itself, &made);
        if (!*c.error) {
            EXPECT_TRUE(lock) << why.toStdString();
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_EQ(made, !c.setupRun);
            continue;
        }
        EXPECT_FALSE(lock);
        EXPECT_TRUE(holders.empty());
        EXPECT_EQ(why.toStdString(), QString::fromUtf8(c.error).arg(home.path()).toStdString());
        EXPECT_EQ(testsupport::snapshotOf(home.path()), before) << "nothing was made";
    }
}
