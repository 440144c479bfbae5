/*
 * Stores and loads parameter records through a keyed database file and checks what happens to
 * nulls, values out of range, unusual row keys, lost rows and refused updates. Before a test runs,
 * the fixture builds unit 1's database in a temporary home from sampleRecord(0) and kFixedTimes.
 * Tests then damage or inspect the file with exec and textAt, which bypass Read_Parameter and
 * Write_Parameter, and compare whole records. The apparatus form and model come from the units
 * object and not from the file, so a test comparing a full record needs the matching identity set
 * there first.
 */
#include "params/paramdb.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

using namespace params;

namespace {

const QString kPassword = QStringLiteral("harbourlamp55021");

// A record in which neighbouring columns hold different values, so that a column read
// into the wrong field, or a row read at the wrong position, shows.
CS_Record sampleRecord(int seed)
{
    CS_Record r;
    // The counter is shared by all fill calls, so numbering runs on from one column into the next.
    // Steps of 1.25 stay exact in float, which lets records be compared with ==, and they still
    // differ after truncation in an integer column: 1.25, 2.5, 3.75 and 5 become 1, 2, 3 and 5.
    float next = static_cast<float>(seed);
    auto fill = [&next](auto& column) {
        for (auto& v : column) {
            next += 1.25f;
            v = static_cast<std::remove_reference_t<decltype(v)>>(next);
        }
    };
    for (int ch = 0; ch < kChannels; ++ch) {
        r.GCMC[ch] = QStringLiteral("黄河大堤%1-%2").arg(seed).arg(ch + 1);
        r.GCBH[ch] = QStringLiteral("GC%1").arg(ch * 7 + seed);
        r.TYBH[ch] = QStringLiteral("TY-%1").arg(ch);
        // The divisors keep the values within the states 0 to 5 and the WLFP values 0 to 7, while
        // the seed shifts them, so records of different seeds differ here as well.
        r.TDZT[ch] = static_cast<std::uint8_t>((ch + seed) % 6);
        r.WLFP[ch] = static_cast<std::uint8_t>((ch / 3 + seed) % 8);
        r.WYCGQLC[ch] = static_cast<std::uint8_t>(ch % 2);
        r.CZSP[ch] = static_cast<std::uint8_t>((ch / 2) % 2);
    }
    r.HDMJ = 1;
    r.JHHJSPDFF = 1;
    r.HTJSZDPBSYBXZ = 0.015f;
    r.GJWDBZ = 0.005f;
    r.HTWDBZ = 0.01f;
    r.GYQHYL = 400.0f + static_cast<float>(seed);
    r.GJYXS = 1;
    r.GJYXH = 2;
    r.LDYLTZ = 1;
    r.GYLDFJYL = 7.5f;
    fill(r.LDYL);
    r.QYDCZ = 1;
    r.PQYDBZ = static_cast<std::uint8_t>(80 + seed);
    r.GZCS = 3;
    fill(r.HZ);
    for (int s = 0; s < kStages; ++s) {
        r.CJSJ[s] = 1440.0 + s + seed + 1.0 / 3.0;  // needs 64-bit precision
        r.PWJG[s] = 60.5 + s;
    }
    // The negative entry shows that the sign survives the store and the load.
    r.T90 = {100 + seed, 200, -3, 1440};
    for (int s = 0; s < kSensors; ++s) {
        r.CGQ_BH[s] = QStringLiteral("WY%1").arg(s + seed, 3, 10, QLatin1Char('0'));
        // Readings of one sensor lie 4000 apart and sensors 1 apart, so a swapped reading number
        // or sensor row gives a different text.
        for (int j = 0; j < kSensorReadings; ++j)
            r.K[s][j] = QString::number(2000 + 4000 * j + s + seed);
        r.K12[s] = QString::number(15000 + s);
        // Every second sensor has no f0, so the round trip also covers empty texts.
        r.f0[s] = s % 2 ? QString() : QString::number(16000 + s);
    }
    fill(r.K13);
    fill(r.mm10);
    fill(r.mm20);
    fill(r.BZ);
    fill(r.DY);
    fill(r.ZY);
    fill(r.GY);
    fill(r.CGY1);
    fill(r.CGY2);
    fill(r.DZY);
    fill(r.JZL_GY);
    for (auto* column : {&r.DYJH_JZ, &r.DYJH_KZWC, &r.DYXH_JZ, &r.DYXH_KZWC, &r.GYJH_JZ, &r.GYJH_KZWC, &r.GYXH_JZ,
                         &r.GYXH_KZWC})
        fill(*column);
    // A braced list of pointers must have a single type, so columns with another element type need
    // a loop of their own.
    for (auto* column : {&r.DYJH_WTKZ, &r.DYXH_WTKZ, &r.GYJH_WTKZ, &r.GYXH_WTKZ})
        fill(*column);
    r.JLDYLJZ_DY = 1.5f;
    r.LDYLWC_DY = 0.5f;
    r.LDYLWTKZ_DY = 2 + seed;
    r.JLDYLJZ_ZY = 2.5f;
    r.LDYLWC_ZY = 0.75f;
    r.LDYLWTKZ_ZY = 3;
    r.JLDYLJZ_GY = 3.5f;
    r.LDYLWC_GY = 1.25f;
    r.LDYLWTKZ_GY = 4;
    r.MJYLGZYS = 10;
    r.MJYLGZJG = 60;
    r.YLYDDGYS = 30;
    r.YLYGDDYS = 31;
    r.SYJSDYCXHP = 50.0f;
    r.DYCXHHYS = 300;
    r.DECXHP = 12.5f;
    return r;
}

// The gaps between the times are uneven, so a shifted or reversed row order cannot give the same
// array.
const T90_FixedTime kFixedTimes{6, 15, 60, 135, 240, 375, 540, 735, 960, 1215, 1500, 1815, 2160, 2535, 2940, 3840};

// Stands in for the identification of connected units. It ignores the unit index and returns
// whatever identity the test has set.
struct FixedUnits : UnitIdentities {
    UnitIdentity identity;
    UnitIdentity unitIdentity(int) const override { return identity; }
};

// An installation with unit 1's parameter database holding `record`.
class ParamDbTest : public ::testing::Test {
protected:
    // Also called by hand from the null test to rebuild the database between cases, so it must
    // work more than once in the same home folder.
    void SetUp() override
    {
        QDir(home.path()).mkpath(QStringLiteral("ini"));
        QSettings settings(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Loads and stores are not passed a password, so it has to be in the settings before they
        // run. Changing this entry is how the last test makes a load fail.
        settings.setValue(QStringLiteral("Database/Password"), kPassword);
        // QSettings may delay writing; sync puts the entry into the file at once.
        settings.sync();
        Database db;
        QString error;
        // The order is fixed: the file has to exist before its tables, and the tables before the
        // rows.
        ASSERT_TRUE(createKeyedDatabase(db, paramDbPath(0), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(createParamDbSchema(db, error)) << error.toStdString();
        ASSERT_TRUE(insertParamDbRows(db, stored, kFixedTimes, error)) << error.toStdString();
    }

    // Runs statements on the file directly (values are the test's own).
    void exec(const char* sql)
    {
        // An own connection for each call means that the statements act on what is in the file,
        // not on anything a load or store still holds. A failed ASSERT here ends only this helper,
        // and the calling test goes on.
        Database db;
        QString error;
        ASSERT_TRUE(OpenJetDatabase(db, paramDbPath(0), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(db.exec(sql, error)) << error.toStdString();
    }

    QString textAt(const char* sql)
    {
        Database db;
        QString error;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. If no row
        // is found, the marker text makes the caller's comparison fail visibly.
        EXPECT_TRUE(OpenJetDatabase(db, paramDbPath(0), kPassword, error));
        Statement st(db, QString::fromLatin1(sql));
        return st.step() == Statement::Step::Row ? st.text(0) : QStringLiteral("<no row>");
    }

    testsupport::TempHome home;
    CS_Record stored = sampleRecord(0);
    FixedUnits units;
};

} // namespace

TEST_F(ParamDbTest, RecordRoundTripsThroughTheDatabase)
{
    const CS_Record edited = sampleRecord(3);
    QString error;
    ASSERT_TRUE(Write_Parameter(0, edited, error)) << error.toStdString();

    // A load overwrites form and model with the unit's identity, so without this line the
    // comparison with the edited record could fail on those two fields.
    units.identity = {edited.GJYXS, edited.GJYXH};
    CS_Record loaded;
    T90_FixedTime times{};
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error)) << error.toStdString();
    EXPECT_EQ(loaded, edited);
    EXPECT_EQ(times, kFixedTimes);

    // A second store without edits stores the same values.
    ASSERT_TRUE(Write_Parameter(0, loaded, error)) << error.toStdString();
    CS_Record again;
    ASSERT_TRUE(Read_Parameter(0, units, again, times, error));
    EXPECT_EQ(again, edited);
}

// A NULL or an unknown 77 in these two columns does not stop the load, whereas NULL in other
// number columns does. The store then writes the identified values over them, so the row is
// repaired as a side effect.
TEST_F(ParamDbTest, ApparatusFormAndModelComeFromTheIdentifiedUnitAndAreStored)
{
    exec("UPDATE TYCS SET GJYXS = NULL, GJYXH = 77");
    units.identity = {1, 2};
    CS_Record loaded;
    T90_FixedTime times{};
    QString error;
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error)) << error.toStdString();
    EXPECT_EQ(loaded.GJYXS, 1);
    EXPECT_EQ(loaded.GJYXH, 2);

    ASSERT_TRUE(Write_Parameter(0, loaded, error));
    EXPECT_EQ(textAt("SELECT GJYXS || '/' || GJYXH FROM TYCS"), QStringLiteral("1/2"));
}

TEST_F(ParamDbTest, NullTextsReadEmptyOtherNullsAndBadNumbersFailTheLoad)
{
    struct Case {
        const char* update;
        bool loads;
        const char* named;  // what the error names besides the file
    };
    // Row ID n goes to index n - 1, so ID 65 is sensor index 64, and K7 is K[64][6]. The bad
    // numbers sit just outside their fields: 256 and -1 for an unsigned byte, 2147483648 for a
    // signed 32-bit value; 40000 is above the 32767 of a signed 16-bit one.
    const Case cases[] = {
        {"UPDATE BH SET GCMC = NULL, GCBH = NULL, TYBH = NULL WHERE ID = 5;"
         "UPDATE CGQ SET CGQ_BH = NULL, K7 = NULL, K12 = NULL, f0 = NULL WHERE ID = 65",
         true, ""},
        {"UPDATE HZ_Time SET HZ = NULL WHERE ID = 24", false, "HZ_Time"},
        {"UPDATE CGQ SET K13 = NULL WHERE ID = 1", false, "K13"},
        {"UPDATE JXHKZ SET GYXH_WTKZ = NULL WHERE ID = 9", false, "GYXH_WTKZ"},
        {"UPDATE TDTZ SET TDZT = NULL WHERE ID = 64", false, "TDZT"},
        {"UPDATE TDTZ SET WLFP = 256 WHERE ID = 2", false, "WLFP"},
        {"UPDATE TYCS SET PQYDBZ = -1", false, "PQYDBZ"},
        {"UPDATE T90 SET T90 = 2147483648 WHERE ID = 1", false, "T90"},
        {"UPDATE Control SET DECXHP = 'abc'", false, "DECXHP"},
        {"UPDATE T90FixedTime SET value = 40000 WHERE id = 3", false, "T90FixedTime"},
        {"UPDATE T90FixedTime SET value = NULL WHERE id = 16", false, "T90FixedTime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        TearDown();
        // Each case needs an undamaged database, otherwise the nulls of an earlier case would
        // decide the result of a later one.
        QFile::remove(paramDbPath(0));
        SetUp();
        exec(c.update);

        // Seed 9 differs from the stored seed 0, so a load that copies some columns before failing
        // is noticed.
        CS_Record loaded = sampleRecord(9);
        T90_FixedTime times{};
        const CS_Record before = loaded;
        QString error;
        const bool ok = Read_Parameter(0, units, loaded, times, error);
        EXPECT_EQ(ok, c.loads) << error.toStdString();
        if (c.loads) {
            EXPECT_TRUE(loaded.GCMC[4].isEmpty() && loaded.GCBH[4].isEmpty() && loaded.TYBH[4].isEmpty());
            EXPECT_TRUE(loaded.CGQ_BH[64].isEmpty() && loaded.K[64][6].isEmpty() && loaded.K12[64].isEmpty()
                        && loaded.f0[64].isEmpty());
            // The neighbouring row and the neighbouring reading are checked as well, to show that
            // a null empties its own field only.
            EXPECT_EQ(loaded.GCMC[3], stored.GCMC[3]);
            EXPECT_EQ(loaded.K[64][5], stored.K[64][5]);
        } else {
            EXPECT_EQ(loaded, before) << "a failed load leaves the shown record as it was";
            EXPECT_EQ(times, T90_FixedTime{});
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(paramDbPath(0))));
            EXPECT_TRUE(error.contains(QLatin1String(c.named))) << error.toStdString();
            // The error text is meant for display and must name the file without giving away the
            // password.
            EXPECT_FALSE(error.contains(kPassword));
        }
    }
}

// Ties go to the even number: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The range is tested
// after rounding, since 255.4 is above the top of a byte and still loads as 255.
TEST_F(ParamDbTest, StoredNumbersAreRoundedHalfToEvenIntoTheirField)
{
    exec("UPDATE TDTZ SET TDZT = 2.5 WHERE ID = 1; UPDATE TDTZ SET TDZT = 3.5 WHERE ID = 2;"
         "UPDATE T90 SET T90 = -2.5 WHERE ID = 3; UPDATE TYCS SET GZCS = 255.4");
    CS_Record loaded;
    T90_FixedTime times{};
    QString error;
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error)) << error.toStdString();
    EXPECT_EQ(loaded.TDZT[0], 2);
    EXPECT_EQ(loaded.TDZT[1], 4);
    EXPECT_EQ(loaded.T90[2], -2);
    EXPECT_EQ(loaded.GZCS, 255);
}

// Line breaks are removed without putting a space in their place, and blanks at both ends go; the
// blank inside "TY 1" stays. The cleaning is done on the way into the database, not in the
// caller's record.
TEST_F(ParamDbTest, TwoLineProjectNameIsStoredAsOneTrimmedLine)
{
    CS_Record edited = stored;
    edited.GCMC[0] = QStringLiteral("  黄河大堤\r\n加固工程 ");
    edited.TYBH[63] = QStringLiteral("\nTY 1\n");
    edited.CGQ_BH[0] = QStringLiteral(" WY\r\n1 ");  // sensor texts are stored unchanged
    QString error;
    ASSERT_TRUE(Write_Parameter(0, edited, error)) << error.toStdString();
    EXPECT_EQ(edited.GCMC[0], QStringLiteral("  黄河大堤\r\n加固工程 ")) << "the record keeps the two lines";
    EXPECT_EQ(textAt("SELECT GCMC FROM BH WHERE ID = 1"), QStringLiteral("黄河大堤加固工程"));
    EXPECT_EQ(textAt("SELECT TYBH FROM BH WHERE ID = 64"), QStringLiteral("TY 1"));
    EXPECT_EQ(textAt("SELECT CGQ_BH FROM CGQ WHERE ID = 1"), QStringLiteral(" WY\r\n1 "));
}

TEST_F(ParamDbTest, RowsAreAddressedInTheOrderOfTheirKey)
{
    // T90FixedTime rows written in reverse physical order, BH rows with gaps in ID.
    exec("CREATE TABLE Copy AS SELECT id, value FROM T90FixedTime; DELETE FROM T90FixedTime;"
         "INSERT INTO T90FixedTime (id, value) SELECT id * 10, value FROM Copy ORDER BY id DESC; DROP TABLE Copy;"
         "UPDATE BH SET ID = ID * 3 + 100 WHERE ID > 1");
    // After the update the BH keys are 1, 106, 109 and so on up to 292. Row n therefore has to
    // mean the nth row by key; a lookup by ID = n would miss all but the first.
    CS_Record loaded;
    T90_FixedTime times{};
    QString error;
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error)) << error.toStdString();
    EXPECT_EQ(times, kFixedTimes);
    EXPECT_EQ(loaded.GCMC, stored.GCMC);

    CS_Record edited = loaded;
    // Index 63 has to land in the row with the highest key, so the store must count rows the same
    // way as the load.
    edited.GCMC[63] = QStringLiteral("最后一个通道");
    ASSERT_TRUE(Write_Parameter(0, edited, error)) << error.toStdString();
    EXPECT_EQ(textAt("SELECT GCMC FROM BH ORDER BY ID DESC LIMIT 1"), QStringLiteral("最后一个通道"));
}

// With 23 of 24 stage rows left, a load has no value for one stage and a store no row to update.
// Both fail and name the table, and the changed project name in BH, a different table, must not
// remain either.
TEST_F(ParamDbTest, TableWithTooFewRowsFailsLoadAndStore)
{
    exec("DELETE FROM HZ_Time WHERE ID = 17");
    CS_Record loaded;
    T90_FixedTime times{};
    QString error;
    EXPECT_FALSE(Read_Parameter(0, units, loaded, times, error));
    EXPECT_TRUE(error.contains(QLatin1String("HZ_Time"))) << error.toStdString();

    CS_Record edited = stored;
    edited.GCMC[0] = QStringLiteral("不会存上");
    EXPECT_FALSE(Write_Parameter(0, edited, error));
    EXPECT_TRUE(error.contains(QLatin1String("HZ_Time"))) << error.toStdString();
    EXPECT_EQ(textAt("SELECT GCMC FROM BH WHERE ID = 1"), stored.GCMC[0]) << "nothing of the store is kept";
}

TEST_F(ParamDbTest, StoreRefusedMidwayLeavesTheDatabaseUnchanged)
{
    // The database refuses the last table of the store.
    exec("CREATE TRIGGER Refuse BEFORE UPDATE ON TYCS BEGIN SELECT RAISE(ABORT, 'refused'); END");
    CS_Record edited = sampleRecord(5);
    QString error;
    EXPECT_FALSE(Write_Parameter(0, edited, error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(paramDbPath(0))));
    EXPECT_TRUE(error.contains(QLatin1String("refused"))) << error.toStdString();

    exec("DROP TRIGGER Refuse");
    // Form and model of the loaded record come from here, so the comparison with the stored record
    // says something only about the other fields.
    units.identity = {stored.GJYXS, stored.GJYXH};
    CS_Record loaded;
    T90_FixedTime times{};
    ASSERT_TRUE(Read_Parameter(0, units, loaded, times, error)) << error.toStdString();
    EXPECT_EQ(loaded, stored);
}

// Opening must not create a missing file, or unit 2 would get an empty database from a mere load.
// Both failures leave the record and the times as the caller passed them.
TEST_F(ParamDbTest, MissingDatabaseOrWrongPasswordFailsWithoutTouchingTheRecord)
{
    CS_Record loaded = stored;
    T90_FixedTime times = kFixedTimes;
    QString error;
    EXPECT_FALSE(Read_Parameter(1, units, loaded, times, error)) << "unit 2 has no database";
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(paramDbPath(1))));
    EXPECT_FALSE(QFile::exists(paramDbPath(1)));
    EXPECT_FALSE(Write_Parameter(1, stored, error));
    EXPECT_FALSE(QFile::exists(paramDbPath(1)));

    QSettings settings(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Database/Password"), QStringLiteral("quietriver11223"));
    // The object is still alive when the next load reads the settings, so the new entry must be
    // written out now.
    settings.sync();
    EXPECT_FALSE(Read_Parameter(0, units, loaded, times, error));
    EXPECT_FALSE(error.contains(QStringLiteral("quietriver11223")));
    EXPECT_EQ(loaded, stored);
    EXPECT_EQ(times, kFixedTimes);
}
