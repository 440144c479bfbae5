/*
 * Derives two check records from one unit's record, packs each into a block and stores each block
 * in its own file. The caller's record is only copied: the check functions overwrite stages and
 * channel states in the copy, and the packing then runs on that copy. The outcome of each method
 * travels in its own PressureCheckFile, so one method can fail in packing or writing while the
 * other is still stored.
 */
#include "params/pressurecheck.h"

#include "params/packgroups.h"
#include "platform/installation.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>

namespace params {

namespace {

// Loads of the consolidation check by pressure class, kPa: low loads to 800; middle
// unloads to 12.5 and reloads to 1600; high unloads to 25 and reloads to 3200.
constexpr int kCheckStages = 19;
// The low row lists 7 loads; aggregate initialization fills its other 12 entries with 0, so stages
// 7 to 18 carry no load.
constexpr std::array<std::array<float, kCheckStages>, 3> kConsolidationLoads = {{
    {12.5f, 25, 50, 100, 200, 400, 800},
    {12.5f, 25, 50, 100, 200, 400, 800, 400, 200, 100, 50, 25, 12.5f, 50, 100, 200, 400, 800, 1600},
    {12.5f, 25, 50, 100, 200, 400, 800, 400, 200, 100, 50, 25, 50, 100, 200, 400, 800, 1600, 3200},
}};

QString checkFileName(const QString& method, std::uint8_t Tai_Index)
{
    // Tai_Index counts from 0 and the file names from 1: unit 0 with method GJ gives
    // \ini\PressureCheckData_GJ1.dat.
    return QStringLiteral("\\ini\\PressureCheckData_") + method + QString::number(Tai_Index + 1)
           + QStringLiteral(".dat");
}

// Writes the block whole, or removes an older file when the block failed.
void storeBlock(PressureCheckFile& file, const PackResult& packed)
{
    file.text = packed.text;
    const QString shown = QDir::toNativeSeparators(file.path);
    if (!packed.ok()) {
        // A file that does not exist is no error here; only a failed removal sets fileError. In
        // either case written stays false and text tells why packing failed.
        QFile old(file.path);
        if (old.exists() && !old.remove())
            file.fileError = shown + QStringLiteral(": ") + old.errorString();
        return;
    }
    const QByteArray data(reinterpret_cast<const char*>(packed.block.data()), static_cast<qsizetype>(packed.block.size()));
    if (!platform::replaceFile(file.path, data, &file.fileError))
        return;
    file.written = true;
}

} // namespace

PackResult Pack_CheckData(const CS_Record& record, std::uint8_t Channel_Total, std::int32_t Data_Length)
{
    detail::PackContext context;
    context.Channel_Total = Channel_Total;
    context.Data_Length = Data_Length;
    return detail::packBlock(detail::Packing::CheckData, record, context);
}

CS_Record consolidationCheckRecord(const CS_Record& record, std::uint8_t Channel_Total,
                                   std::uint8_t Pressure_Class)
{
    CS_Record check = record;
    // A class other than 1 or 2 takes row 0, which keeps the index inside the table and falls back
    // to the lowest loads.
    const auto& loads = kConsolidationLoads[Pressure_Class == 1 || Pressure_Class == 2 ? Pressure_Class : 0];
    for (int i = 0; i < kStages; ++i) {
        // Stages from kCheckStages on are set to 0, so no load of the unit's own record remains in
        // the check.
        check.HZ[i] = i < kCheckStages ? loads[i] : 0;
        check.CJSJ[i] = (i == 0 || i == 3) ? 0 : 60;  // stages 0 and 3 are t90 stages
        check.PWJG[i] = (i == 1 || i == 4) ? 60 : 0;
    }
    for (int ch = 0; ch < kChannels; ++ch)
        check.TDZT[ch] = ch < Channel_Total ? 1 : 0;
    check.GYQHYL = 800;
    return check;
}

CS_Record loessCheckRecord(const CS_Record& record, std::uint8_t Channel_Total)
{
    CS_Record check = record;
    for (int i = 0; i < kStages; ++i) {
        check.HZ[i] = 0;
        check.CJSJ[i] = 60;
        check.PWJG[i] = 60;
    }
    // The loop above has cleared the loads, so only these four stages carry one; the fourth
    // repeats the 200 of the third.
    check.HZ[0] = 50;
    check.HZ[1] = 100;
    check.HZ[2] = 200;
    check.HZ[3] = 200;
    // A quarter each of double-line, soaked from above, soaked from below; the rest single.
    const int q = Channel_Total / 4;
    // Integer division leaves the remainder to the single channels. With 10 channels q is 2:
    // channels 0-1 get state 3, 2-3 state 4, 4-5 state 5, 6-9 state 2, and the others 0. Below 4
    // channels q is 0 and each existing channel gets state 2.
    for (int ch = 0; ch < kChannels; ++ch) {
        std::uint8_t state = 0;
        if (ch < q)
            state = 3;
        else if (ch < 2 * q)
            state = 4;
        else if (ch < 3 * q)
            state = 5;
        else if (ch < Channel_Total)
            state = 2;
        check.TDZT[ch] = state;
    }
    return check;
}

std::array<PressureCheckFile, 2> Make_PressureCheckData(const PackSnapshot& snapshot)
{
    std::array<PressureCheckFile, 2> files;
    files[0].method = QStringLiteral("GJ");
    files[1].method = QStringLiteral("HT");
    const CS_Record records[2] = {
        consolidationCheckRecord(snapshot.record, snapshot.Channel_Total, snapshot.Pressure_Class),
        loessCheckRecord(snapshot.record, snapshot.Channel_Total),
    };
    for (int m = 0; m < 2; ++m) {
        files[m].path = platform::programPath(checkFileName(files[m].method, snapshot.Tai_Index));
        storeBlock(files[m], Pack_CheckData(records[m], snapshot.Channel_Total, snapshot.Data_Length));
    }
    return files;
}

} // namespace params
