// The page table and the pages that plug into it.
#include "editor/batchband.h"
#include "editor/calibrationpage.h"
#include "editor/controlpage.h"
#include "editor/featurespage.h"
#include "editor/generalpage.h"
#include "editor/identitypage.h"
#include "editor/parampage.h"
#include "editor/schedulepage.h"
#include "editor/sensorpage.h"

namespace editor {

namespace {

// Rows stand in tree order, because treeNodes lists them from top to bottom: a group comes before
// its children. A group row has no parent and no panel. The last two flags are batchBand and
// expertOnly. Each row carries its own expertOnly, since treeNodes tests the row alone and never
// looks at its parent.
constexpr PageSpec kPages[] = {
    {"CGCS", "常规参数", "", "", false, false},
    {"TYCS", "通用参数", "CGCS", "Parameter_Currency", false, false},
    {"BH", "编号", "CGCS", "Parameter_Serial_Number", true, false},
    {"TDTZ", "通道特征", "CGCS", "Parameter_Channels_Character", true, false},
    {"HZSJ", "荷重、时间", "CGCS", "Parameter_HZ_Time", false, false},
    {"CGQ", "传感器参数", "CGCS", "Parameter_CGQ", false, false},
    {"YCCS", "隐藏参数", "", "", false, true},
    {"CGQ_LD_XS", "传感器率定标准及控制系数", "YCCS", "Parameter_LD_XS", false, true},
    {"JXHKZCS", "加卸荷控制参数", "YCCS", "Parameter_Control", false, true},
};

} // namespace

// The span views the static table, so it and pointers into it stay valid while the program runs.
std::span<const PageSpec> pageTable()
{
    return kPages;
}

// Gives null for an unknown or empty key; pickNode refuses a key on that, and leaveExpert relies
// on it when no node is selected.
const PageSpec* pageSpec(const QString& key)
{
    for (const PageSpec& spec : kPages)
        if (key == QString::fromUtf8(spec.key))
            return &spec;
    return nullptr;
}

QStringList batchButtonKeys()
{
    return {QStringLiteral("Command_SameGCBH"), QStringLiteral("Command_SameGCMC"), QStringLiteral("Command_SameTYBH"),
            QStringLiteral("Command_SameTDTZ"), QStringLiteral("Option_HT"),        QStringLiteral("Option_CG"),
            QStringLiteral("Command_Direction"), QStringLiteral("Check_Direction")};
}

// A new page needs both a table row and a branch here: a key without a branch, such as "CGCS",
// gets null.
std::unique_ptr<ParamPage> makePage(const PageSpec& spec, PageContext& context)
{
    const QString key = QString::fromUtf8(spec.key);
    if (key == QLatin1String("TYCS"))
        return std::make_unique<GeneralPage>(context);
    if (key == QLatin1String("HZSJ"))
        return std::make_unique<SchedulePage>(context);
    if (key == QLatin1String("BH"))
        return std::make_unique<IdentityPage>(context);
    if (key == QLatin1String("TDTZ"))
        return std::make_unique<FeaturesPage>(context);
    if (key == QLatin1String("CGQ"))
        return std::make_unique<SensorPage>(context);
    if (key == QLatin1String("CGQ_LD_XS"))
        return std::make_unique<CalibrationPage>(context);
    if (key == QLatin1String("JXHKZCS"))
        return std::make_unique<ControlPage>(context);
    return nullptr;  // a group node
}

} // namespace editor
