/*
 * Exercises file writes that either take full effect or leave the folder as it was, along with
 * owner-only modes and the removal of stale temporaries. New content goes to a temporary beside
 * the target and is moved into place at the end, so the tests check contents, mode bits and the
 * complete list of names. Failures are forced by a WriteFaultScope, which acts for as long as the
 * object lives. A PreparedFile or ReplacementSet must be filled before it is committed, and one
 * destroyed uncommitted takes its temporaries with it.
 */
#include "platform/safefile.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// The marker keeps a file that cannot be opened distinct from one that is empty.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. The failure value
// 0xffff is larger than any masked mode, so it cannot match an expected one.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xffffu;
}

// Returns void because the fatal assertions need it; a failure here ends only this helper, not the
// calling test. The data is flushed and the file closed when f goes out of scope.
void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// Every name in the folder, hidden ones included: a failed write must leave no temporary.
QStringList allNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// The mode argument applies only when the file is new: the first call gives 0600, while the second
// asks for the shared mode and the existing 0444 stays. A read-only file can still be replaced,
// since a rename needs write permission on the folder and not on the file.
TEST(SafeFileReplace, NewFileGetsModeReplacedFileKeepsItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("GJ1.ini");
    QString error;
    ASSERT_TRUE(replaceFile(path, "first", &error, kPrivateFileMode)) << error.toStdString();
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(modeOf(path), 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);  // read-only, as pz1.sys
    ASSERT_TRUE(replaceFile(path, "second", &error, kSharedFileMode)) << error.toStdString();
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(allNames(dir.path()), QStringList{"GJ1.ini"});
}

// Each case stops the replacement at a different point. Whichever it is, the old record must
// survive, the error must name both the file and the system's reason, and no temporary may remain.
TEST(SafeFileReplace, EveryFailureKeepsTheOldFileAndSaysWhy)
{
    struct Case {
        WriteFault fault;
        const char* reason;
    };
    const Case cases[] = {
        {WriteFault::ReadOnly, "Read-only file system"},
        {WriteFault::DiskFull, "No space left on device"},
        {WriteFault::WriteFails, "Input/output error"},
        {WriteFault::SyncFails, "Input/output error"},
        {WriteFault::RenameFails, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("pz1.sys");
        put(path, "the good old record");
        QString error;
        {
            // The inner block ends the fault before the folder is inspected.
            const WriteFaultScope fault(c.fault);
            EXPECT_FALSE(replaceFile(path, QByteArray(5000, 'x'), &error));
        }
        EXPECT_EQ(contents(path), "the good old record");
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(allNames(dir.path()), QStringList{"pz1.sys"});
    }
}

TEST(SafeFileReplace, MissingFolderAndPathFilterOfTheHook)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(replaceFile(dir.filePath("gone/pz1.sys"), "x", &error));
    EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();

    // The hook hits only the file it names; a second write after `times` runs out succeeds.
    const WriteFaultScope fault(WriteFault::DiskFull, "pz2.sys", 0, 1);
    EXPECT_TRUE(replaceFile(dir.filePath("pz1.sys"), "one", &error));
    EXPECT_FALSE(replaceFile(dir.filePath("pz2.sys"), "two", &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pz2.sys")));
    // The fault was set to skip no matching write and fail one. Writing pz1.sys did not match and
    // used up nothing, the first pz2.sys write took the failure, and this one goes through.
    EXPECT_TRUE(replaceFile(dir.filePath("pz2.sys"), "two", &error));
    EXPECT_EQ(contents(dir.filePath("pz2.sys")), "two");
}

TEST(SafeFileCreate, CreatesOnceAndNeverReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("GJData.dat");
    QString error;
    EXPECT_EQ(createNewFile(path, "made by Kavrel", &error), CreateOutcome::Created);
    EXPECT_EQ(modeOf(path), 0600u);

    // An existing file gets an outcome of its own, so a caller can tell a lost race from a failed
    // write. The first content stays.
    EXPECT_EQ(createNewFile(path, "made by Rondix", &error), CreateOutcome::AlreadyExists);
    EXPECT_EQ(contents(path), "made by Kavrel");
    EXPECT_TRUE(error.contains("File exists")) << error.toStdString();

    {
        const WriteFaultScope fault(WriteFault::RenameFails);
        EXPECT_EQ(createNewFile(dir.filePath("other.dat"), "x", &error), CreateOutcome::Failed);
    }
    {
        const WriteFaultScope fault(WriteFault::DiskFull);
        EXPECT_EQ(createNewFile(dir.filePath("other.dat"), "x", &error), CreateOutcome::Failed);
    }
    // Neither failed attempt left other.dat or a temporary behind.
    EXPECT_EQ(allNames(dir.path()), QStringList{"GJData.dat"});
}

// The result is an error number, with 0 for success. A taken name gives EEXIST and leaves both
// files untouched, so a caller can go on to the next free name.
TEST(SafeFileRename, RenamesOnlyOntoAFreeNameAndSaysWhyNot)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("unit.state");
    const QString taken = dir.filePath("unit.state.damaged");
    const QString free = dir.filePath("unit.state.damaged-2");
    put(from, "second");
    put(taken, "first");
    EXPECT_EQ(renameWithoutReplacing(from, taken), EEXIST);
    EXPECT_EQ(contents(from), "second");
    EXPECT_EQ(contents(taken), "first");

    {
        // The fault is matched on part of the target's name, which the source's name does not
        // contain.
        const WriteFaultScope refused(WriteFault::RenameFails, "damaged-2");
        EXPECT_EQ(renameWithoutReplacing(from, free), EACCES);
    }
    EXPECT_EQ(allNames(dir.path()), (QStringList{"unit.state", "unit.state.damaged"}));

    EXPECT_EQ(renameWithoutReplacing(from, free), 0);
    EXPECT_EQ(allNames(dir.path()), (QStringList{"unit.state.damaged", "unit.state.damaged-2"}));
    EXPECT_EQ(contents(free), "second");
    EXPECT_EQ(renameWithoutReplacing(from, dir.filePath("other")), ENOENT);
}

// The order is fixed: the other writer fills temporaryPath(), adoptWritten() takes over the
// finished file and sets its mode, and commitNew() publishes it under the real name. The outside
// writer creates the file with whatever mode the umask allows, so 0600 at the end comes from the
// adoption.
TEST(SafeFilePrepared, ContentWrittenByAnotherLibraryIsAdoptedThenPublished)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("GJData.dat");
    {
        PreparedFile file(path);
        put(file.temporaryPath(), "database pages");
        ASSERT_TRUE(file.adoptWritten(kPrivateFileMode)) << file.error().toStdString();
        ASSERT_EQ(file.commitNew(), CreateOutcome::Created);
    }
    EXPECT_EQ(contents(path), "database pages");
    EXPECT_EQ(modeOf(path), 0600u);
    {
        // Abandoned before publishing: the temporary goes with the object.
        PreparedFile file(dir.filePath("other.dat"));
        put(file.temporaryPath(), "half a database");
    }
    EXPECT_EQ(allNames(dir.path()), QStringList{"GJData.dat"});
}

// Moves are made in the order of the prepare() calls. Undoing one depends on what was there
// before: SendGJ1.ini gets its old content back, while SendCS1.dat did not exist and is removed.
TEST(SafeFileSet, CommitsInOrderAndPutsEverythingBackOnAFailure)
{
    QTemporaryDir dir;
    const QString gj = dir.filePath("SendGJ1.ini");
    const QString p0 = dir.filePath("SendP0.ini");
    const QString cs = dir.filePath("SendCS1.dat");
    put(gj, "old GJ");
    put(p0, "old P0");  // cs does not exist yet

    {
        ReplacementSet set;
        ASSERT_TRUE(set.prepare(gj, "new GJ"));
        ASSERT_TRUE(set.prepare(cs, "new CS"));
        ASSERT_TRUE(set.prepare(p0, "new P0"));
        EXPECT_EQ(set.targets(), (QStringList{gj, cs, p0}));
        // The third move fails: the first two are put back (the new one removed).
        const WriteFaultScope fault(WriteFault::RenameFails, {}, 2, 1);
        EXPECT_FALSE(set.commit());
        EXPECT_TRUE(set.error().contains("SendP0.ini")) << set.error().toStdString();
        // A failed commit also empties the set, so trying again means preparing the files afresh.
        EXPECT_TRUE(set.isEmpty());
    }
    EXPECT_EQ(contents(gj), "old GJ");
    EXPECT_EQ(contents(p0), "old P0");
    EXPECT_FALSE(QFileInfo::exists(cs));
    EXPECT_EQ(allNames(dir.path()), (QStringList{"SendGJ1.ini", "SendP0.ini"}));

    {
        ReplacementSet set;
        ASSERT_TRUE(set.prepare(gj, "new GJ"));
        ASSERT_TRUE(set.prepare(cs, "new CS"));
        EXPECT_TRUE(set.commit()) << set.error().toStdString();
    }
    EXPECT_EQ(contents(gj), "new GJ");
    EXPECT_EQ(contents(cs), "new CS");
    EXPECT_EQ(allNames(dir.path()), (QStringList{"SendCS1.dat", "SendGJ1.ini", "SendP0.ini"}));

    {
        // Prepared but never committed: nothing changes.
        ReplacementSet set;
        ASSERT_TRUE(set.prepare(gj, "newer GJ"));
        // Created after the first prepare(), and limited to SendCS1, so one file is already
        // waiting when the second fails. Leaving the block must discard that waiting file too.
        const WriteFaultScope fault(WriteFault::DiskFull, "SendCS1");
        EXPECT_FALSE(set.prepare(cs, "newer CS"));
        EXPECT_TRUE(set.error().contains("No space left on device"));
    }
    EXPECT_EQ(contents(gj), "new GJ");
    EXPECT_EQ(contents(cs), "new CS");
    EXPECT_EQ(allNames(dir.path()), (QStringList{"SendCS1.dat", "SendGJ1.ini", "SendP0.ini"}));
}

// Access is only ever taken away: 0644, 0666 and 0640 become 0600, but 0400 is not widened to
// 0600.
TEST(SafeFileModes, AFileOthersCanUseIsSetBackToOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    put(path, "[Database]\n");
    bool changed = false;
    QString error;
    for (const unsigned wide : {0644u, 0666u, 0640u}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), wide), 0);
        EXPECT_TRUE(restrictToOwner(path, &changed, &error));
        EXPECT_TRUE(changed) << wide;
        EXPECT_EQ(modeOf(path), 0600u) << wide;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    EXPECT_TRUE(restrictToOwner(path, &changed, &error));
    // The loop left changed as true, so false here shows that the function writes the flag even
    // when it does nothing.
    EXPECT_FALSE(changed) << "a narrower file is left as it is";
    EXPECT_EQ(modeOf(path), 0400u);

    EXPECT_FALSE(restrictToOwner(dir.filePath("none.ini"), &changed, &error));
    EXPECT_TRUE(error.contains("none.ini")) << error.toStdString();
}

// A temporary counts as live only if its process id is running and belongs to the program in its
// name; otherwise it is removed.
TEST(SafeFileLeftovers, OnlyTemporariesOfGoneProcessesAreRemoved)
{
    QTemporaryDir dir;
    // The temporary name carries this program and its process id.
    const QString own = temporaryPathFor(dir.filePath("pz1.sys"));
    EXPECT_EQ(QFileInfo(own).fileName(),
              QStringLiteral(".pz1.sys.%1-%2.tmp").arg(QString::fromLocal8Bit(program_invocation_short_name)).arg(::getpid()));

    const qint64 deadPid = testsupport::goneProcessId();

    const QString live = own;
    const QString dead = dir.filePath(QStringLiteral(".GJ1.ini.kavrel-%1.tmp").arg(deadPid));
    // The program name contains a hyphen itself, so the process id is the part after the last one.
    const QString reused = dir.filePath(".GJ2.ini.kavrel-setup-1.tmp");  // process 1 is not kavrel-setup
    const QString other = dir.filePath(".GJ1.ini.kept");
    // A database written in a temporary leaves its journal beside it when killed.
    const QString deadJournal = dir.filePath(QStringLiteral(".GJData.dat.rondix-%1.tmp-journal").arg(deadPid));
    const QString liveJournal = own + QStringLiteral("-journal");
    for (const QString& p : {live, dead, reused, other, deadJournal, liveJournal})
        put(p, "x");

    const QStringList removed = removeDeadTemporaries(dir.path());
    // Compared as sets because the order of the returned paths is not part of the check.
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{dead, reused, deadJournal}));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(liveJournal));
    EXPECT_TRUE(QFileInfo::exists(other));
}
