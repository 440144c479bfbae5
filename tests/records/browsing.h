#pragma once
// A program folder with an installation's settings and record templates, records written
// with the run writer's inserts, and the record browser driven as the operator drives it.
#include "params/database.h"
#include "platform/prompter.h"
#include "records/installfiles.h"
#include "records/recordbrowser.h"
#include "records/recorddb.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace browsing {

using namespace records;
using platform::FakePrompter;
using testsupport::TempHome;

inline const QString kPassword = QStringLiteral("browser-test");

inline StepRecord stage(std::uint8_t no, std::uint8_t TZ, float HZ, float WDZ, int readings = 1)
{
    StepRecord s;
    s.StepNO = no;
    s.TZ = TZ;
    s.HZ = HZ;
    s.JHSJ = 3725;
    s.PWJG = 120;
    s.WDCS = 3;
    s.WDZ = WDZ;
    for (int r = 1; r <= readings; ++r)
        s.readings.push_back({static_cast<std::uint8_t>(r), WDZ * r / readings, r * 6});
    return s;
}

inline ChannelRecords channel(const GCRecord& run, std::uint8_t TDH, const QString& TYBH, std::vector<StepRecord> steps = {})
{
    ChannelRecords c;
    c.project = run;
    c.sample.TDH = TDH;
    c.sample.TYBH = TYBH;
    c.steps = std::move(steps);
    return c;
}

inline GCRecord run(const QString& name, const QString& number, const QString& time, std::uint8_t tai = 1, std::uint8_t p0 = 0)
{
    return {name, number, time, tai, p0};
}

// An installation (settings and templates, no \Data yet) and the helpers of the tests.
struct Browsing {
    TempHome home;
    FakePrompter prompter;

    void install()
    {
        {
            QSettings ini(home.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Database/Password"), kPassword);
        }
        RecordInstallResult made;
        QString error;
        ASSERT_TRUE(makeRecordInstallation(home.path(), kPassword, {1, 2}, false, made, error)) << error.toStdString();
    }

    // The database file `name` under \Data, made from its template when missing.
    QString database(const QString& name = QStringLiteral("GJData.dat"))
    {
        const QString path = home.file(QStringLiteral("Data/") + name);
        QDir().mkpath(home.file(QStringLiteral("Data")));
        if (!QFile::exists(path))
            QFile::copy(home.file(name.startsWith(QLatin1String("BXL")) ? QStringLiteral("BXLData.Bak") : QStringLiteral("GJData.Bak")),
                        path);
        return path;
    }

    // Stores the channels as the run writer does, in one transaction.
    void store(const std::vector<ChannelRecords>& channels, const QString& name = QStringLiteral("GJData.dat"))
    {
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, database(name), kPassword, error)) << error.toStdString();
        params::Transaction transaction(db);
        ASSERT_TRUE(transaction.begin(error));
        RecordWriter writer(db);
        for (const ChannelRecords& c : channels) {
            const auto runId = writer.findOrInsertRun(c.project, error);
            ASSERT_TRUE(runId) << error.toStdString();
            ASSERT_TRUE(writer.insertChannel(c, *runId, true, error)) << error.toStdString();
        }
        ASSERT_TRUE(transaction.commit(error)) << error.toStdString();
    }

    // Runs statements that the writer would never write (bad values, broken tables).
    void exec(const char* sql)
    {
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, database(), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(db.exec(sql, error)) << error.toStdString();
    }

    // The first column of the first row of a query on \Data\GJData.dat (-1 when none).
    std::int64_t count(const QString& sql)
    {
        params::Database db;
        QString error;
        if (!params::OpenJetDatabase(db, database(), kPassword, error))
            return -1;
        params::Statement st(db, sql);
        return st.step() == params::Statement::Step::Row ? st.integer(0) : -1;
    }

    static QTreeWidgetItem* node(DataBaseForm& w, const QString& name, const QString& number = {}, int run = -1)
    {
        const auto names = w.tree()->findItems(name, Qt::MatchExactly);
        if (names.size() != 1)
            return nullptr;
        QTreeWidgetItem* item = names.front();
        if (number.isEmpty())
            return item;
        for (int j = 0; j < item->childCount(); ++j)
            if (item->child(j)->text(0) == number)
                return run < 0 ? item->child(j) : item->child(j)->child(run);
        return nullptr;
    }

    // Shows the window (once) so that its controls have their places for the mouse.
    static void shown(DataBaseForm& w)
    {
        if (!w.isVisible())
            w.show();
    }

    // A mouse click on the node's text; its parents must be expanded.
    static void click(DataBaseForm& w, QTreeWidgetItem* item)
    {
        ASSERT_TRUE(item);
        for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
            ASSERT_TRUE(parent->isExpanded()) << item->text(0).toStdString() << " is not on screen";
        shown(w);
        w.tree()->scrollToItem(item);
        const QRect place = w.tree()->visualItemRect(item);
        ASSERT_TRUE(w.tree()->viewport()->rect().contains(place.center()));
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, place.center());
    }

    // A key pressed and released in the window's focused control.
    static void key(DataBaseForm& w, int key)
    {
        shown(w);
        ASSERT_TRUE(w.focusWidget());
        QTest::keyClick(w.focusWidget(), static_cast<Qt::Key>(key));
    }

    // A mouse click on a button of the window.
    static void press(QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The centre of a stage grid cell, in its viewport.
    static QPoint stageCell(DataBaseForm& w, int row, int column = 2)
    {
        shown(w);
        return w.stageGrid()->visualItemRect(w.stageGrid()->item(row, column)).center();
    }

    // A mouse click on a stage grid cell.
    static void clickStage(DataBaseForm& w, int row, int column = 2)
    {
        QTest::mouseClick(w.stageGrid()->viewport(), Qt::LeftButton, {}, stageCell(w, row, column));
    }

    static QStringList rowTexts(const QTableWidget& grid, int row)
    {
        QStringList texts;
        for (int c = 0; c < grid.columnCount(); ++c)
            texts << grid.item(row, c)->text();
        return texts;
    }

    static QStringList items(const QComboBox& combo)
    {
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        return texts;
    }
};

struct BrowserTest : ::testing::Test, Browsing {
    void SetUp() override { install(); }
};

} // namespace browsing
