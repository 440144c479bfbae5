#pragma once
// The load schedule page (node HZSJ, panel Parameter_HZ_Time): the 24 stages with load,
// collection time and stability-check interval, the four operator-set t90 reading times,
// and the sixteen fixed ones in the read-only grid Grid_T90. A stage's collection-time
// box shows a locked "t90" for a t90 stage; Page Up, Page Down and the middle button
// switch it. Stored into the shown record when the page is committed.
#include "editor/fieldpage.h"

#include <array>

class QLineEdit;
class QTableWidget;

namespace editor {

class SchedulePage : public FieldPage {
public:
    static constexpr int kStages = 24;
    static constexpr int kT90Boxes = 4;
    // The upper limit of the collection times, intervals and t90 reading times, minutes:
    // the largest whole number of minutes within the 24-bit seconds of the parameter block.
    static constexpr double kMaxMinutes = 279620;

    explicit SchedulePage(PageContext& context);
    ~SchedulePage() override;

    void fill() override { Show_HZ_Time(); }
    void store() override { Save_HZ_Time(); }

    void Show_HZ_Time();
    void Save_HZ_Time();

    std::array<QLineEdit*, kStages> Text_HZ{};
    std::array<QLineEdit*, kStages> Text_CJSJ{};
    std::array<QLineEdit*, kStages> Text_PWJG{};
    std::array<QLineEdit*, kT90Boxes> Text_T90{};
    QTableWidget* Grid_T90 = nullptr;

private:
    void wireFields();
    // Switches a collection-time box between a time and "t90".
    void switchT90(QLineEdit& box);
};

} // namespace editor
