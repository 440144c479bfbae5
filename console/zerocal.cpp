/*
 * Turns two stored frequency samples per channel into new sensor zeros in the unit's parameter
 * database. Save_f0 reads the samples and all table rows first, then checks channel by channel,
 * asking the operator about doubtful ones, and writes only after the last channel has passed. A
 * failure on the way is reported and leaves the calibration running, so the step can be repeated;
 * saving or abandoning ends it in the CalibrationStore.
 */
#include "console/zerocal.h"

#include "console/commandcode.h"
#include "console/reply.h"
#include "console/pollloop.h"
#include "params/database.h"
#include "params/paramdb.h"
#include "platform/vbnum.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace console {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kProgramTitle = QStringLiteral("Kavrel");
const QString kNotSaved = QStringLiteral("，零点校正结果没有保存。");

// Carries a row as read and also a new value to write; the ID ties the value to its row.
struct SensorRow {
    std::int64_t id = 0;
    QString f0;
};

bool readRows(params::Database& db, std::vector<SensorRow>& rows, QString& error)
{
    // The order matters: channels are matched by position, so the first row belongs to channel 1
    // whatever its ID is.
    params::Statement select(db, QStringLiteral("select ID, f0 from CGQ order by ID asc"));
    if (!select.prepared()) {
        error = select.error();
        return false;
    }
    for (;;) {
        switch (select.step()) {
        case params::Statement::Step::Row:
            // Result columns count from 0, while the parameters bound in writeRows count from 1. A
            // null f0 is read as an empty text.
            rows.push_back({select.integer(0), select.isNull(1) ? QString() : select.text(1)});
            break;
        case params::Statement::Step::Done:
            return true;
        case params::Statement::Step::Error:
            error = select.error();
            return false;
        }
    }
}

bool writeRows(params::Database& db, const std::vector<SensorRow>& rows, QString& error)
{
    // The early returns below leave before the commit, so rows updated up to then are not kept on
    // their own.
    params::Transaction transaction(db);
    if (!transaction.begin(error))
        return false;
    params::Statement update(db, QStringLiteral("update CGQ set f0 = ? where ID = ?"));
    if (!update.prepared()) {
        error = update.error();
        return false;
    }
    for (const SensorRow& row : rows) {
        // One prepared statement serves all rows and has to be reset before it takes the next
        // values.
        update.reset();
        update.bind(1, row.f0);
        update.bind(2, row.id);
        if (update.step() != params::Statement::Step::Done) {
            error = update.error();
            return false;
        }
    }
    return transaction.commit(error);
}

} // namespace

void ZeroCalibration::report(const QString& text)
{
    console_.prompter().message({kProgramTitle, text, platform::BoxIcon::Critical, platform::BoxButtons::Ok});
}

void ZeroCalibration::leaveQuestion(std::int16_t index)
{
    const platform::BoxAnswer answer = console_.prompter().message(
        {kTitle,
         QStringLiteral("是否退出传感器零点校正状态，单击“否”后，可以用状态初始化退出传感器零点校正状态"),
         platform::BoxIcon::Question, platform::BoxButtons::YesNo});
    // On No nothing is sent, and the unit stays in its calibration state until the operator
    // initializes it.
    if (answer == platform::BoxAnswer::Yes)
        console_.Set_Command(index, Comm_StatusInitialization, Empty_Data());
}

void ZeroCalibration::Save_f0(std::int16_t index)
{
    if (index != 0 && index != 1)
        return;
    const std::optional<CalibData> samples = store_.samples(index);
    if (!samples) {
        report(unitMessage(index, QStringLiteral("台采集器还没有两次零点校正采样")) + kNotSaved);
        return;
    }
    // The cap keeps the channel index inside the 64 entries of a sample array.
    const int channels = std::min<int>(channelLimit(console_, index), kCalibChannels);

    params::Database db;
    QString error;
    std::vector<SensorRow> rows;
    if (!params::OpenJetDatabase(db, params::paramDbPath(index), error) || !readRows(db, rows, error)) {
        report(QStringLiteral("参数数据库打不开：") + error + kNotSaved);
        return;
    }
    // Guarantees a row for each channel in the loop below. Surplus rows are accepted and left
    // unchanged.
    if (static_cast<int>(rows.size()) < channels) {
        report(QStringLiteral("参数表CGQ只有%1行，少于%2个通道").arg(rows.size()).arg(channels) + kNotSaved);
        return;
    }

    std::vector<SensorRow> changed;
    for (int c = 1; c <= channels; ++c) {
        const std::int32_t a = (*samples)[0][static_cast<std::size_t>(c - 1)];
        const std::int32_t b = (*samples)[1][static_cast<std::size_t>(c - 1)];
        const double f = platform::leadingNumber(rows[static_cast<std::size_t>(c - 1)].f0);
        const QString choice = QStringLiteral("\r\n单击‘是’放弃保存，单击‘否’放弃本次操作");
        QString doubt;
        bool plausibility = false;
        // The difference is taken in 64 bits because two extreme 32-bit samples would overflow.
        // Exactly 10 still passes: 1200 and 1210 are stable, 1200 and 1211 raise the question.
        if (std::llabs(std::int64_t{a} - std::int64_t{b}) > kStableLimit) {
            doubt = QStringLiteral("第%1通道，传感器输出信号不稳，需要检修，是否放弃本通道校正？").arg(c);
        } else if (f != 0 && std::fabs(double(b) - f) > kPlausibleLimit) {
            // With a stored zero of 3000 a new reading of 3500 passes and 3501 is doubted. A
            // stored zero of 0 gives nothing to compare with, so the check is skipped.
            doubt = QStringLiteral("第%1通道，导杆没有全部放出或者需要重新标定，是否放弃本通道校正？").arg(c);
            plausibility = true;
        }
        if (doubt.isEmpty()) {
            changed.push_back({rows[static_cast<std::size_t>(c - 1)].id, QString::number(b)});
            continue;
        }
        const platform::BoxAnswer answer = console_.prompter().message(
            {kTitle, doubt + choice, platform::BoxIcon::Question, platform::BoxButtons::YesNo});
        // Yes gives up this channel alone, which keeps its stored f0; No abandons the whole run,
        // including channels already accepted.
        if (answer == platform::BoxAnswer::Yes)
            continue;
        // Abandoned: nothing of this run is stored.
        db.close();
        store_.endCalibration(index);
        // Only the plausibility doubt leads on to the question about leaving the state; a run
        // abandoned for an unstable signal ends here.
        if (plausibility)
            leaveQuestion(index);
        return;
    }

    // `changed` may be empty when the operator skipped every channel; the commit then changes
    // nothing and the run still ends as saved.
    if (!writeRows(db, changed, error)) {
        report(QStringLiteral("零点校正结果写入参数表失败：") + error + kNotSaved);
        return;
    }
    db.close();
    store_.endCalibration(index);
    console_.prompter().message(
        {kProgramTitle,
         QStringLiteral("位移传感器零点校正结果已经保存到参数表中，请重新传送参数，使校正结果生效！"),
         platform::BoxIcon::Information, platform::BoxButtons::Ok});
    leaveQuestion(index);
}

} // namespace console
