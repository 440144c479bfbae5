// Runs found by name, number and save time where a missing value counts as empty text:
// the tree's texts, keys and order over rows that differ only by NULL against empty,
// by unit and P0 flag, or by how their save time is written; the samples each run node
// shows; deletion and export of such a run; and every search by run answered through the
// indexes, never by stepping through a whole table.
#include "records/runexport.h"
#include "tests/records/browsing.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QLabel>
#include <QTreeWidgetItemIterator>

#include <ctime>
#include <map>
#include <string>

using namespace browsing;

namespace {

struct RunIdentityTest : BrowserTest {
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Each run row with one sample named after it.
        exec("INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES (NULL, 'N1', '2024-03-01 10:00:00', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('null-name', 1, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('', 'N1', '2024-03-01 10:00:00', 2, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('empty-name', 2, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('', NULL, NULL, 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('all-null', 3, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES (NULL, '', '', 1, 1);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('all-empty', 4, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('alpha', 'N1', '2024-03-01 10:00:00', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('lower', 5, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Alpha', 'N1', '2024-3-1 10:00:00', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('short-date', 6, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Alpha', 'N1', '2024-03-01 10:00:00', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('first', 7, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Alpha', 'N1', '2024-03-01 10:00:00', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('same-row', 8, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Alpha', 'N2', '2024-1-2 下午 3:04:05', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('afternoon', 9, last_insert_rowid());"
             "INSERT INTO GC_Information (GCMC, GCBH, BCSJ, Tai_NO, P0) VALUES ('Alpha', 'N2', '2024-02-30 10:00:00', 1, 0);"
             "INSERT INTO TY_Information (TYBH, TDH, GCID) VALUES ('no-such-day', 10, last_insert_rowid());");
    }
};

// Every node of the tree in the order shown: depth, text, key.
QStringList shownTree(DataBaseForm& w)
{
    QStringList nodes;
    for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        nodes << QStringLiteral("%1|%2|%3").arg(depth).arg((*it)->text(0), (*it)->data(0, Qt::UserRole).toString());
    }
    return nodes;
}

} // namespace

TEST_F(RunIdentityTest, TheTreeMergesMissingWithEmptyAndKeepsItsTextsAndOrder)
{
    DataBaseForm w(prompter);
    ASSERT_TRUE(prompter.records().empty());
    const QStringList expected = {
        QStringLiteral("0||DataTree@GCMC@1"),
        QStringLiteral("1||DataTree@GCBH@1@1"),
        QStringLiteral("2||DataTree@BCSJ@@@1@1@0"),
        QStringLiteral("2||DataTree@BCSJ@@@2@1@1"),
        QStringLiteral("1|N1|DataTree@GCBH@1@2"),
        QStringLiteral("2|2024-03-01 10:00:00|DataTree@BCSJ@@N1@1@1@0"),
        QStringLiteral("2|2024-03-01 10:00:00|DataTree@BCSJ@@N1@2@2@0"),
        QStringLiteral("0|Alpha|DataTree@GCMC@2"),
        QStringLiteral("1|N1|DataTree@GCBH@2@1"),
        QStringLiteral("2|2024-03-01 10:00:00|DataTree@BCSJ@Alpha@N1@1@1@0"),
        QStringLiteral("2|2024-03-01 10:00:00|DataTree@BCSJ@Alpha@N1@2@1@0"),
        QStringLiteral("1|N2|DataTree@GCBH@2@2"),
        QStringLiteral("2|2024-02-30 10:00:00|DataTree@BCSJ@Alpha@N2@1@1@0"),
        QStringLiteral("2|2024-01-02 15:04:05|DataTree@BCSJ@Alpha@N2@2@1@0"),
        QStringLiteral("0|alpha|DataTree@GCMC@3"),
        QStringLiteral("1|N1|DataTree@GCBH@3@1"),
        QStringLiteral("2|2024-03-01 10:00:00|DataTree@BCSJ@alpha@N1@1@1@0"),
    };
    EXPECT_EQ(shownTree(w), expected);
}

TEST_F(RunIdentityTest, EachRunNodeShowsTheSamplesOfItsNameNumberAndStoredSaveTime)
{
    DataBaseForm w(prompter);
    const struct {
        const char* name;
        const char* number;
        int run;
        QStringList samples;
    } cases[] = {
        {"", "", 0, {QStringLiteral("3:all-null"), QStringLiteral("4:all-empty")}},
        {"", "", 1, {QStringLiteral("3:all-null"), QStringLiteral("4:all-empty")}},
        {"", "N1", 0, {QStringLiteral("1:null-name"), QStringLiteral("2:empty-name")}},
        {"", "N1", 1, {QStringLiteral("1:null-name"), QStringLiteral("2:empty-name")}},
        {"Alpha", "N1", 0, {QStringLiteral("7:first"), QStringLiteral("8:same-row")}},
        {"Alpha", "N1", 1, {QStringLiteral("6:short-date")}},
        {"Alpha", "N2", 0, {QStringLiteral("10:no-such-day")}},
        {"Alpha", "N2", 1, {QStringLiteral("9:afternoon")}},
        {"alpha", "N1", 0, {QStringLiteral("5:lower")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.number + "/" + std::to_string(c.run));
        // The empty number node is found by position: findItems cannot tell it from "no number".
        QTreeWidgetItem* name = node(w, QString::fromUtf8(c.name));
        ASSERT_TRUE(name);
        QTreeWidgetItem* number = nullptr;
        for (int j = 0; j < name->childCount() && !number; ++j)
            if (name->child(j)->text(0) == QString::fromUtf8(c.number))
                number = name->child(j);
        ASSERT_TRUE(number);
        click(w, number->child(c.run));
        EXPECT_EQ(items(*w.sampleCombo()), c.samples);
        EXPECT_EQ(w.nameLabel()->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(w.numberLabel()->text(), QString::fromUtf8(c.number));
    }
    EXPECT_TRUE(prompter.records().empty());
}

namespace {

// The steps each statement took through whole tables, by SQL text, while it is installed
// on a connection.
class FullScans {
public:
    explicit FullScans(params::Database& db) : db_(db)
    {
        sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_PROFILE, &FullScans::profiled, this);
    }
    ~FullScans() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }
    FullScans(const FullScans&) = delete;
    FullScans& operator=(const FullScans&) = delete;

    std::map<std::string, int> steps;

private:
    static int profiled(unsigned, void* self, void* statement, void*)
    {
        auto* st = static_cast<sqlite3_stmt*>(statement);
        static_cast<FullScans*>(self)->steps[sqlite3_sql(st)] += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
        return 0;
    }
    params::Database& db_;
};

} // namespace

TEST_F(RunIdentityTest, SearchesByRunUseTheIndexesAndFindMissingAsEmpty)
{
    params::Database db;
    QString error;
    ASSERT_TRUE(params::OpenJetDatabase(db, database(), kPassword, error)) << error.toStdString();
    FullScans scans(db);

    // The tree reads the whole run table, and the counter sees that.
    const auto tree = readRecordTree(db, error);
    ASSERT_TRUE(tree) << error.toStdString();
    ASSERT_EQ(scans.steps.size(), 1u);
    EXPECT_GT(scans.steps.begin()->second, 0);
    scans.steps.clear();

    const RunKey empty{QString(), QString(), QString(), QStringLiteral("1"), QStringLiteral("0")};
    const RunKey nameless{QString(), QStringLiteral("N1"), QStringLiteral("2024-03-01 10:00:00"), QStringLiteral("1"),
                          QStringLiteral("0")};
    const RunKey named{QStringLiteral("Alpha"), QStringLiteral("N1"), QStringLiteral("2024-03-01 10:00:00"), QStringLiteral("1"),
                       QStringLiteral("0")};
    const struct {
        const RunKey& run;
        int samples;
    } cases[] = {{empty, 2}, {nameless, 2}, {named, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run.GCMC.toStdString() + "/" + c.run.GCBH.toStdString() + "/" + c.run.BCSJ.toStdString());
        const auto samples = readRunSamples(db, c.run, error);
        ASSERT_TRUE(samples) << error.toStdString();
        EXPECT_EQ(static_cast<int>(samples->size()), c.samples);
        const auto file = makeInterfaceFile(db, c.run, error);
        ASSERT_TRUE(file) << error.toStdString();
        EXPECT_EQ(file->runs, c.samples) << "one sample under each run row";
    }

    // Deleting the run of empty name, number and save time takes both of its rows (NULL
    // and empty alike) and nothing of the nameless run of a real number.
    ASSERT_TRUE(deleteRuns(db, empty, error)) << error.toStdString();
    for (const auto& [sql, steps] : scans.steps)
        EXPECT_EQ(steps, 0) << sql;
    const auto rest = readRunSamples(db, nameless, error);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->size(), 2u);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GC_Information")), 8);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TY_Information WHERE TDH IN (3, 4)")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TY_Information")), 8);
}

TEST(RecordBrowse, SaveTimesNearTheShownForm)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"2024-02-29 23:59:59", "2024-02-29 23:59:59"}, {"9999-12-31 23:59:59", "9999-12-31 23:59:59"},
                 {"2023-02-29 10:00:00", "2023-02-29 10:00:00"}, {"2024-13-01 10:00:00", "2024-13-01 10:00:00"},
                 {"2024-01-01 24:00:00", "2024-01-01 24:00:00"}, {"2024-01-01 23:60:00", "2024-01-01 23:60:00"},
                 {"2024-03-01 10:00:0x", "2024-03-01 10:00:0x"}, {"2024-03-01 10-00-00", "2024-03-01 10-00-00"},
                 {"2024-03-01 10:00:00 ", "2024-03-01 10:00:00"}, {" 2024-03-01 10:00:00", "2024-03-01 10:00:00"},
                 {"2024-03-01T10:00:00", "2024-03-01 10:00:00"}, {"2024/03/01 10:00:00", "2024-03-01 10:00:00"},
                 {"2024-03-01  10:00:00", "2024-03-01 10:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(saveTimeText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown)) << c.stored;
}

// In a zone with daylight saving time: a time that the spring change skips does not
// read as a date, so it stays as stored, whether or not it is written in the shown form;
// the autumn's repeated hour reads as itself.
TEST(RecordBrowse, SaveTimesAroundClockChanges)
{
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"2024-03-31 02:30:00", "2024-03-31 02:30:00"}, {"2024-3-31 2:30:00", "2024-3-31 2:30:00"},
                 {"2024-3-31 3:30:00", "2024-03-31 03:30:00"},    {"2024-03-31 01:59:59", "2024-03-31 01:59:59"},
                 {"2024-10-27 02:30:00", "2024-10-27 02:30:00"}, {"2024-10-27 2:30:00", "2024-10-27 02:30:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(saveTimeText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown)) << c.stored;
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}
