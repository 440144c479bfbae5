/*
 * Lays out the boxes of the 24 load stages and the t90 reading times, and moves their values to
 * and from the frame's shown record. The constructor makes the controls, then wireFields hands
 * them with their rules to family_. A fill runs Show_HZ_Time and a commit runs Save_HZ_Time; in
 * between, typed values stay in the boxes. The text "t90" in a collection-time box is itself the
 * state that the methods share, since the record keeps such a stage as a time of 0.
 */
#include "editor/schedulepage.h"

#include "editor/paramframe.h"
#include "params/valueentry.h"
#include "platform/vbnum.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace editor {

namespace {

const QString kT90 = QStringLiteral("t90");

// Brings an index one step outside the range back in at the other end. In C++ -1 % 24 is -1, so
// count is added before the second remainder: (-1 + 24) % 24 = 23, while 24 gives 0.
int wrap(int index, int count)
{
    return (index % count + count) % count;
}

QLineEdit* box(QWidget* parent, const QString& name, int index)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QStringLiteral("%1_%2").arg(name).arg(index));
    b->setFixedWidth(72);
    return b;
}

} // namespace

SchedulePage::SchedulePage(PageContext& context) : FieldPage(context, "Parameter_HZ_Time")
{
    auto* layout = new QVBoxLayout(panel_);
    layout->addWidget(makeTitle(QStringLiteral("荷重及时间")));

    auto* stages = new QGridLayout;
    for (int block = 0; block < 2; ++block) {
        // A block fills four columns, a caption and three boxes: 0 to 3 and 5 to 8, with column 4
        // as the gap. Block 1, row 0 is stage index 12, captioned 13.
        const int column = block * 5;
        const QString heads[3] = {QStringLiteral("荷重"), QStringLiteral("采集时间"), QStringLiteral("判稳间隔")};
        for (int k = 0; k < 3; ++k)
            stages->addWidget(new QLabel(heads[k], panel_), 0, column + 1 + k, Qt::AlignCenter);
        for (int row = 0; row < 12; ++row) {
            const int s = block * 12 + row;
            stages->addWidget(new QLabel(QStringLiteral("第%1级").arg(s + 1), panel_), row + 1, column);
            Text_HZ[s] = box(panel_, QStringLiteral("Text_HZ"), s);
            Text_CJSJ[s] = box(panel_, QStringLiteral("Text_CJSJ"), s);
            Text_PWJG[s] = box(panel_, QStringLiteral("Text_PWJG"), s);
            stages->addWidget(Text_HZ[s], row + 1, column + 1);
            stages->addWidget(Text_CJSJ[s], row + 1, column + 2);
            stages->addWidget(Text_PWJG[s], row + 1, column + 3);
        }
    }
    stages->setColumnMinimumWidth(4, 24);
    stages->setColumnStretch(9, 1);
    layout->addLayout(stages);

    Grid_T90 = makeGrid("Grid_T90", 5, 8, 72, 22);
    layout->addWidget(Grid_T90);

    auto* t90 = new QHBoxLayout;
    for (int b = 0; b < kT90Boxes; ++b) {
        // The numbering goes on from the sixteen fixed times in the grid, so these boxes read 17
        // to 20.
        t90->addWidget(new QLabel(QStringLiteral("第%1次").arg(17 + b), panel_));
        Text_T90[b] = box(panel_, QStringLiteral("Text_T90"), b);
        t90->addWidget(Text_T90[b]);
    }
    t90->addStretch(1);
    layout->addLayout(t90);
    layout->addStretch(1);

    // Must follow the making of the boxes, because the rules capture their pointers by value.
    wireFields();
    panel_->hide();
}

SchedulePage::~SchedulePage() = default;

void SchedulePage::wireFields()
{
    const std::array<std::array<QLineEdit*, kStages>*, 3> columns{&Text_HZ, &Text_CJSJ, &Text_PWJG};
    for (int c = 0; c < 3; ++c) {
        std::array<QLineEdit*, kStages>& column = *columns[static_cast<std::size_t>(c)];
        // Right goes on along the stage (load, time, interval, load), Left back.
        std::array<QLineEdit*, kStages>& next = *columns[static_cast<std::size_t>(wrap(c + 1, 3))];
        std::array<QLineEdit*, kStages>& previous = *columns[static_cast<std::size_t>(wrap(c - 1, 3))];
        for (int s = 0; s < kStages; ++s) {
            FieldRule r;
            // The load limit is asked for at each call and so follows Tai_Index; the two time
            // columns share a fixed limit.
            if (c == 0)
                r.limits = [this] { return Limits{0, static_cast<double>(console_.loadLimit(state_.Tai_Index))}; };
            else
                r.limits = [] { return Limits{0, kMaxMinutes}; };
            r.shownDecimals = 1;
            r.typedDecimals = 1;
            r.typingLimit = c == 0 ? 6 : 8;
            QLineEdit* after = column[static_cast<std::size_t>(wrap(s + 1, kStages))];
            QLineEdit* before = column[static_cast<std::size_t>(wrap(s - 1, kStages))];
            r.enter = [after] { return after; };
            r.up = [before] { return before; };
            r.down = [after] { return after; };
            QLineEdit* right = next[static_cast<std::size_t>(s)];
            QLineEdit* left = previous[static_cast<std::size_t>(s)];
            r.left = [left] { return left; };
            r.right = [right] { return right; };
            if (c == 1) {
                // A "t90" box is left without a limit check.
                r.leave = [this](QLineEdit& b) {
                    if (b.text() != kT90)
                        params::Check_Value(b, 0, kMaxMinutes, 1, prompter_);
                };
                r.pageSwitch = [this](QLineEdit& b) { switchT90(b); };
            }
            family_->add(column[static_cast<std::size_t>(s)], r);
        }
    }
    for (int b = 0; b < kT90Boxes; ++b) {
        FieldRule r;
        r.limits = [] { return Limits{0, kMaxMinutes}; };
        r.typingLimit = 6;
        QLineEdit* after = Text_T90[static_cast<std::size_t>(wrap(b + 1, kT90Boxes))];
        QLineEdit* before = Text_T90[static_cast<std::size_t>(wrap(b - 1, kT90Boxes))];
        r.enter = [after] { return after; };
        // This row of boxes gets no Up or Down target; Enter and Right both go on, from the last
        // box to the first.
        r.upDownMove = false;
        r.left = [before] { return before; };
        r.right = [after] { return after; };
        family_->add(Text_T90[static_cast<std::size_t>(b)], r);
    }
}

// The box's own text decides the direction. Switching to t90 overwrites the typed time, so
// switching back gives 0, not the earlier value. Read-only goes with the mark to keep typing from
// altering it.
void SchedulePage::switchT90(QLineEdit& b)
{
    if (b.text() != kT90) {
        b.setText(kT90);
        b.setReadOnly(true);
    } else {
        b.setText(QStringLiteral("0"));
        b.setReadOnly(false);
    }
    params::Select_Text(b);
}

void SchedulePage::Show_HZ_Time()
{
    const params::CS_Record& r = frame_.shownRecord();
    for (std::size_t s = 0; s < kStages; ++s) {
        Text_HZ[s]->setText(platform::format1(r.HZ[s]));
        // Load 50 with time 0 shows the locked mark; load 0 with time 0 shows a plain number. The
        // lock is set both ways, as the box may still be locked from the record shown before.
        const bool t90 = r.HZ[s] != 0 && r.CJSJ[s] == 0;
        Text_CJSJ[s]->setText(t90 ? kT90 : platform::format1(r.CJSJ[s]));
        Text_CJSJ[s]->setReadOnly(t90);
        Text_PWJG[s]->setText(platform::format1(r.PWJG[s]));
    }
    for (std::size_t b = 0; b < kT90Boxes; ++b)
        Text_T90[b]->setText(QString::number(r.T90[b]));

    Grid_T90->hide();
    const QColor buttonFace = panel_->palette().color(QPalette::Button);
    for (int k = 0; k < 8; ++k) {
        Grid_T90->item(0, k)->setText(QStringLiteral("测定固结系数（t90）采集时间"));
        Grid_T90->item(1, k)->setText(QStringLiteral("第%1次").arg(k + 1));
        Grid_T90->item(3, k)->setText(QStringLiteral("第%1次").arg(k + 9));
        Grid_T90->item(1, k)->setBackground(buttonFace);
        Grid_T90->item(3, k)->setBackground(buttonFace);
        // The fixed times are divided from seconds into minutes, 90 giving 1.50. Column 0 takes
        // entry 0 in row 2 and entry 8 in row 4.
        const auto minutes = [&](int i) {
            return platform::formatFixed(state_.T90_FixedTime[static_cast<std::size_t>(i)] / 60.0, 2);
        };
        Grid_T90->item(2, k)->setText(minutes(k));
        Grid_T90->item(4, k)->setText(minutes(k + 8));
    }
    Grid_T90->show();
    std::vector<QWidget*> order(Text_T90.begin(), Text_T90.end());
    order.insert(order.end(), Text_PWJG.begin(), Text_PWJG.end());
    order.insert(order.end(), Text_CJSJ.begin(), Text_CJSJ.end());
    order.insert(order.end(), Text_HZ.begin(), Text_HZ.end());
    order.push_back(tree_);
    order.push_back(Grid_T90);
    applyTabOrder(order);
}

// Reads the stage boxes without a limit check; that belongs to leaving a field, which has to
// happen before the commit.
void SchedulePage::Save_HZ_Time()
{
    params::CS_Record& r = frame_.shownRecord();
    for (std::size_t s = 0; s < kStages; ++s) {
        r.HZ[s] = static_cast<float>(platform::leadingNumber(Text_HZ[s]->text()));
        // The mark is tested before any number is read from the text. The 0 stored for it turns
        // back into t90 in Show_HZ_Time if the stage has a load.
        r.CJSJ[s] = Text_CJSJ[s]->text() == kT90 ? 0.0 : platform::leadingNumber(Text_CJSJ[s]->text());
        r.PWJG[s] = platform::leadingNumber(Text_PWJG[s]->text());
    }
    for (std::size_t b = 0; b < kT90Boxes; ++b) {
        QLineEdit& box = *Text_T90[b];
        auto minutes = platform::toI32(platform::leadingNumber(box.text()));
        if (!minutes) {
            // Does not fit the field: held against its limits as leaving it would.
            family_->leave(box);
            // Leaving may have changed the text, so it is read again; if it still does not fit, 0
            // is stored.
            minutes = platform::toI32(platform::leadingNumber(box.text()));
        }
        r.T90[b] = minutes.value_or(0);
    }
}

} // namespace editor
