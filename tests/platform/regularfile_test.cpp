// Files opened for reading never hang the program and never read what is not a file.
#include "platform/regularfile.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Returns the full path, so a call can stand as an argument or have a further path component
// appended.
QString writeText(const testsupport::TempHome& home, const QString& name, const std::string& text)
{
    const QString path = home.file(name);
    testsupport::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    return path;
}

} // namespace

// A link is followed to its target, so both paths must give the same ten bytes.
TEST(RegularFile, OpensRegularFilesAndLinksToThemForReadingFromTheStart)
{
    testsupport::TempHome home;
    const QString path = writeText(home, QStringLiteral("a.dat"), "0123456789");
    const QString link = home.file(QStringLiteral("link.dat"));
    ASSERT_TRUE(QFile::link(path, link));
    for (const QString& p : {path, link}) {
        SCOPED_TRACE(p.toStdString());
        QFile file;
        QString reason;
        ASSERT_TRUE(platform::openRegularFile(file, p, reason)) << reason.toStdString();
        EXPECT_TRUE(reason.isEmpty());
        EXPECT_EQ(file.size(), 10);
        EXPECT_EQ(file.readAll(), QByteArray("0123456789"));
        // Seeking must work after the whole file has been read: offset 4 and three bytes give 456.
        EXPECT_TRUE(file.seek(4));
        EXPECT_EQ(file.read(3), QByteArray("456"));
        EXPECT_FALSE(file.isWritable());
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, so checking the type after an
// ordinary open would be too late. The link beside each object shows that the decision rests on
// what the link leads to, not on the link itself.
TEST(RegularFile, RefusesWhatIsNotARegularFileWithoutWaitingOrReading)
{
    testsupport::TempHome home;
    for (const testsupport::NonRegular kind : testsupport::kNonRegularKinds) {
        SCOPED_TRACE(testsupport::nonRegularName(kind));
        const QString path = home.file(QStringLiteral("thing-%1").arg(static_cast<int>(kind)));
        testsupport::makeNonRegular(path, kind);
        const QString link = path + QStringLiteral(".link");
        ASSERT_TRUE(QFile::link(path, link));
        for (const QString& p : {path, link}) {
            QFile file;
            QString reason;
            EXPECT_FALSE(platform::openRegularFile(file, p, reason));
            EXPECT_EQ(reason, QStringLiteral("不是普通文件"));
            EXPECT_FALSE(file.isOpen());
            // Cleared so that the second check cannot pass on the text left by the first call.
            reason.clear();
            EXPECT_EQ(platform::regularFileAt(p, reason), platform::FileAt::Refused);
            EXPECT_EQ(reason, QStringLiteral("不是普通文件"));
        }
    }
}

TEST(RegularFile, GivesTheSystemsOwnReasonWhenTheOpenFails)
{
    testsupport::TempHome home;
    const QString missing = home.file(QStringLiteral("missing.dat"));
    QFile file;
    QString reason;
    EXPECT_FALSE(platform::openRegularFile(file, missing, reason));
    // Comparing with Qt's own text for the error code keeps the check independent of the system's
    // language.
    EXPECT_EQ(reason, qt_error_string(ENOENT));
    // A missing file is for the library opening it by path to report.
    reason.clear();
    EXPECT_EQ(platform::regularFileAt(missing, reason), platform::FileAt::Nothing);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_EQ(platform::regularFileAt(writeText(home, QStringLiteral("plain.dat"), "x"), reason), platform::FileAt::Regular);

    // Here a regular file stands where a folder is needed, which gives ENOTDIR instead of ENOENT.
    // regularFileAt() therefore reports Refused with a reason, not Nothing.
    const QString below = writeText(home, QStringLiteral("plain"), "x") + QStringLiteral("/below");
    EXPECT_FALSE(platform::openRegularFile(file, below, reason));
    EXPECT_EQ(reason, qt_error_string(ENOTDIR));
    EXPECT_EQ(platform::regularFileAt(below, reason), platform::FileAt::Refused);
    EXPECT_EQ(reason, qt_error_string(ENOTDIR));
}
