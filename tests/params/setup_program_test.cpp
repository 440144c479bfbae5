// kavrel-setup as the operator runs it: the files it says it wrote are every file it
// wrote, with the modes the README gives them.
#include "tests/support/testsupport.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

namespace {

struct SetupRun {
    int exitCode = -1;
    QStringList written;  // relative to the folder
    QStringList kept;
    QString output;
};

// Runs kavrel-setup on `folder`, with `input` on its standard input; as the unprivileged
// user when `asUser`.
SetupRun runSetup(const QString& folder, const QStringList& options = {}, const QByteArray& input = {},
                  bool asUser = false)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KAVREL_HOME"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    const QString setup = QStringLiteral(KAVREL_SETUP_PROGRAM);
    const QStringList arguments = QStringList{QStringLiteral("--home"), folder} + options;
    if (asUser)
        unprivileged::start(program, setup, arguments);
    else
        program.start(setup, arguments);
    program.write(input);
    program.closeWriteChannel();
    SetupRun run;
    if (!program.waitForFinished(120000))
        return run;
    run.exitCode = program.exitCode();
    run.output = QString::fromLocal8Bit(program.readAllStandardOutput()) + QString::fromLocal8Bit(program.readAllStandardError());
    const QDir root(folder);
    static const QRegularExpression line(QStringLiteral("^(written|kept): +(.*)$"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(run.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == QLatin1String("written") ? run.written : run.kept) << root.relativeFilePath(m.captured(2));
    }
    run.written.sort();
    run.kept.sort();
    return run;
}

// Every file below the folder, hidden ones included, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

std::string names(const QStringList& files)
{
    return files.join(QLatin1Char(' ')).toStdString();
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST(SetupProgram, ItsWrittenLinesNameEveryFileItWritesWithTheModesTheReadmeGives)
{
    testsupport::TempHome home;
    const QString folder = home.file(QStringLiteral("install"));

    const SetupRun made = runSetup(folder);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_EQ(names(made.written), names(filesBelow(folder))) << made.output.toStdString();
    EXPECT_TRUE(made.kept.isEmpty()) << made.output.toStdString();
    const std::map<QString, unsigned> modes = {
        {QStringLiteral("settings.ini"), 0600}, {QStringLiteral("ini/GJ1.ini"), 0600}, {QStringLiteral("ini/GJ2.ini"), 0600},
        {QStringLiteral("ini/Tai.ini"), 0644},  {QStringLiteral("GJData.Bak"), 0600},  {QStringLiteral("BXLData.Bak"), 0600},
        {QStringLiteral("bench.ini"), 0644},    {QStringLiteral("pz1.sys"), 0644},     {QStringLiteral("pz2.sys"), 0644},
    };
    for (const auto& [file, mode] : modes) {
        EXPECT_TRUE(made.written.contains(file)) << file.toStdString();
        EXPECT_EQ(modeOf(QDir(folder).filePath(file)), mode) << file.toStdString();
    }
    EXPECT_EQ(modeOf(QDir(folder).filePath(QStringLiteral("run"))), 0700u);

    // Again: every file is kept and named so; with --force every one is written again.
    const SetupRun again = runSetup(folder);
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(again.written.isEmpty()) << again.output.toStdString();
    EXPECT_EQ(names(again.kept), names(made.written));
    const SetupRun forced = runSetup(folder, {QStringLiteral("--force")});
    ASSERT_EQ(forced.exitCode, 0) << forced.output.toStdString();
    EXPECT_EQ(names(forced.written), names(made.written));
    EXPECT_EQ(names(filesBelow(folder)), names(made.written));
}

// A settings.ini that kavrel-setup cannot read or parse is refused with its reason,
// whatever is asked: nothing is made, rewritten or re-keyed (else the databases would stay
// keyed with a password that settings.ini no longer holds).
TEST(SetupProgram, ASettingsFileItCannotReadIsRefusedWithItsReasonAndNothingChanges)
{
    UNPRIVILEGED_OR_STOP(QStringLiteral(KAVREL_SETUP_PROGRAM));
    const struct {
        const char* name;
        QStringList options;
        QByteArray input;
    } runs[] = {
        {"no options", {}, {}},
        {"--force", {QStringLiteral("--force")}, {}},
        {"--unit-numbers", {QStringLiteral("--unit-numbers"), QStringLiteral("3,4")}, {}},
        {"--service-code", {QStringLiteral("--service-code")}, "ABCDE\n"},
        {"--expert-code", {QStringLiteral("--expert-code")}, "xyz\n"},
        {"--database-password", {QStringLiteral("--database-password")}, "seawallbeacon2718\n"},
    };
    for (const unprivileged::RefusedSettings& kind : unprivileged::kRefusedSettings) {
        testsupport::TempHome home;
        const QString folder = home.file(QStringLiteral("install"));
        const SetupRun made = runSetup(folder);
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        const QString settings = QDir(folder).filePath(QStringLiteral("settings.ini"));
        QFile written(settings);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        ASSERT_TRUE(unprivileged::makeRefusedSettings(home.path(), settings, written.readAll(), kind));
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(kind.name) + ", " + run.name);
            const auto before = testsupport::treeOf(home.path());
            const SetupRun refused = runSetup(folder, run.options, run.input, true);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.output.toStdString(),
                      QStringLiteral("kavrel-setup: 文件%1无法读取：%2\n").arg(settings, kind.reason()).toStdString());
            EXPECT_EQ(testsupport::treeOf(home.path()), before);
        }
    }
}
