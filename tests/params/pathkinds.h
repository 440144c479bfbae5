#pragma once
// What may lie at a database path of an installation in place of the database itself, and
// the comparison of a folder's trees before and after a run.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace pathkinds {

// The trees of testsupport::treeOf before and after a run that must change nothing,
// with what changed named.
inline ::testing::AssertionResult sameTree(const std::map<std::string, std::string>& before,
                                           const std::map<std::string, std::string>& after)
{
    if (before == after)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the tree changed:";
    for (const auto& [name, what] : before)
        if (auto found = after.find(name); found == after.end() || found->second != what)
            failure << "\n  " << name << ": " << what << " -> " << (found == after.end() ? std::string("(gone)") : found->second);
    for (const auto& [name, what] : after)
        if (!before.count(name))
            failure << "\n  " << name << ": (new) " << what;
    return failure;
}

// What may lie at a database's path in place of the database itself.
enum class PathKind { Directory, Fifo, Socket, LinkToDatabase, DanglingLink, LinkToDirectory };

struct PathKindCase {
    PathKind kind;
    const char* name;
    bool asLink;         // a password change names it as a link (to put the file itself in its place)
    bool plainOk;        // a run without a password change takes it
    const char* reason;  // in the refusal of a run without a password change
    const char* what;    // what is there, as a refusal names it; null: named as a link
};

inline constexpr PathKindCase kPathKinds[] = {
    {PathKind::Directory, "a directory", false, false, "不是普通文件", "文件夹"},
    {PathKind::Fifo, "a named pipe", false, false, "不是普通文件", "命名管道"},
    {PathKind::Socket, "a socket", false, false, "不是普通文件", "套接字"},
    {PathKind::LinkToDatabase, "a link to a database elsewhere", true, true, nullptr, nullptr},
    {PathKind::DanglingLink, "a link to a database that is not there", true, false, "符号链接", nullptr},
    {PathKind::LinkToDirectory, "a link to a directory", false, false, "不是普通文件", "文件夹"},
};

// Puts `kind` at `path`; a link leads to `elsewhere`, a copy of `database` when it is to be there.
inline void placeAt(const QString& path, PathKind kind, const QString& elsewhere, const QString& database)
{
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    if (kind == PathKind::LinkToDatabase) {
        ASSERT_TRUE(QFile::copy(database, elsewhere));  // first: the database may be the one at `path`
    }
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case PathKind::Directory: testsupport::makeNonRegular(path, testsupport::NonRegular::Directory); return;
    case PathKind::Fifo: testsupport::makeNonRegular(path, testsupport::NonRegular::Fifo); return;
    case PathKind::Socket: testsupport::makeNonRegular(path, testsupport::NonRegular::Socket); return;
    case PathKind::LinkToDatabase:
    case PathKind::DanglingLink: break;
    case PathKind::LinkToDirectory: ASSERT_TRUE(QDir().mkpath(elsewhere)); break;
    }
    ASSERT_TRUE(QFile::link(elsewhere, path));
}

// Every file of a whole installation that kavrel-setup makes, besides settings.ini.
inline constexpr const char* kMadeFiles[] = {"ini/GJ1.ini", "ini/GJ2.ini", "GJData.Bak", "BXLData.Bak",
                                             "ini/Tai.ini", "bench.ini",   "pz1.sys",    "pz2.sys"};

inline constexpr const char* kDatabasePaths[] = {"ini/GJ1.ini",     "ini/GJ2.ini",       "ini/SendGJ1.ini",
                                                 "ini/SendGJ2.ini", "GJData.Bak",        "BXLData.Bak",
                                                 "Data/GJData.dat", "Data/BXLData1.dat", "Data/BXLData2.dat"};

inline const PathKindCase& caseOf(PathKind kind)
{
    for (const PathKindCase& k : kPathKinds)
        if (k.kind == kind)
            return k;
    throw std::logic_error("no such kind");
}

// A made installation copied whole (links, modes and all) to a fresh folder for each case.
inline QString copyOf(const QString& installation, const QString& to)
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), installation, to});
    return copy.waitForFinished(60000) && copy.exitCode() == 0 ? to : QString();
}

} // namespace pathkinds
