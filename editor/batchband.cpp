/*
 * Builds a one-line strip with two channel boxes and eight batch controls, and hands the controls
 * out by object name. The constructor enters each control in a map and hides it; showButtons later
 * decides which are visible. The batch edits are not done here: prepareRange only reads the boxes,
 * writes corrected texts back and returns the range. The boxes get their focus and key handling
 * from wireRange, which needs the frame and so runs after construction.
 */
#include "editor/batchband.h"

#include "editor/fieldfamily.h"
#include "editor/parampage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace editor {

namespace {

// Returns the widget in its own type, so creating, naming and assigning fit one expression. For
// the batch controls the name is also the lookup key.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

} // namespace

BatchBand::BatchBand(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TD_Deal"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    Text_TDBegin = named(new QLineEdit(QStringLiteral("1"), this), "Text_TDBegin");
    Text_TDEnd = named(new QLineEdit(QStringLiteral("64"), this), "Text_TDEnd");
    for (QLineEdit* box : {Text_TDBegin, Text_TDEnd})
        box->setFixedWidth(40);
    layout->addWidget(new QLabel(QStringLiteral("从"), this));
    layout->addWidget(Text_TDBegin);
    layout->addWidget(new QLabel(QStringLiteral("通道到"), this));
    layout->addWidget(Text_TDEnd);
    layout->addWidget(new QLabel(QStringLiteral("通道"), this));

    Command_SameGCMC = named(new QPushButton(QStringLiteral("工程名称相同"), this), "Command_SameGCMC");
    Command_SameGCBH = named(new QPushButton(QStringLiteral("工程编号相同"), this), "Command_SameGCBH");
    Command_SameTYBH = named(new QPushButton(QStringLiteral("土样编号自增一"), this), "Command_SameTYBH");
    Option_CG = named(new QRadioButton(QStringLiteral("常规"), this), "Option_CG");
    Option_HT = named(new QRadioButton(QStringLiteral("按黄土双线方式自增一"), this), "Option_HT");
    Command_SameTDTZ = named(new QPushButton(QStringLiteral("通道特征相同"), this), "Command_SameTDTZ");
    Command_Direction = named(new QPushButton(QStringLiteral("设置方向相同"), this), "Command_Direction");
    Check_Direction = named(new QCheckBox(QStringLiteral("连续设置方向"), this), "Check_Direction");
    // Radio buttons with the same parent exclude each other, so one of the two options stays
    // checked from here on.
    Option_CG->setChecked(true);

    for (QWidget* w : std::initializer_list<QWidget*>{Command_SameGCMC, Command_SameGCBH, Command_SameTYBH, Option_CG,
                                                      Option_HT, Command_SameTDTZ, Command_Direction, Check_Direction}) {
        // The key is the object name set above; a renamed control must be renamed in
        // batchButtonKeys() too, or showButtons no longer reaches it.
        buttons_[w->objectName()] = w;
        layout->addWidget(w);
        // An explicit hide survives the showing of the band, so a control stays out of sight until
        // showButtons names it.
        w->hide();
    }
    layout->addStretch(1);

    // Either option renames the numbering button; the option itself is read on its click.
    for (QRadioButton* option : {Option_CG, Option_HT})
        connect(option, &QRadioButton::clicked, this,
                [this] { Command_SameTYBH->setText(QStringLiteral("土样编号自加一")); });
}

void BatchBand::wireRange(ParamFrame& frame, platform::Prompter& prompter)
{
    // A second call is ignored, so handlers are not attached twice and the first frame and
    // prompter stay in use.
    if (range_)
        return;
    range_ = new FieldFamily(frame, prompter, this);
    FieldRule rule;
    rule.limits = [] { return Limits{1, 64}; };
    rule.recordEdit = false;
    rule.upDownMove = false;
    range_->add(Text_TDBegin, rule);  // Enter: the next control
    // Set after the begin box was added: Enter in the end box leads back to the begin box.
    rule.enter = [this] { return Text_TDBegin; };
    range_->add(Text_TDEnd, rule);
}

std::optional<batch::Range> BatchBand::prepareRange(int total)
{
    batch::Range range = batch::prepareRange(total, Text_TDBegin->text(), Text_TDEnd->text());
    if (!range.act)
        return std::nullopt;
    // Written only when corrected, because setText would move the cursor even for an equal text.
    if (range.beginText != Text_TDBegin->text())
        Text_TDBegin->setText(range.beginText);
    if (range.endText != Text_TDEnd->text())
        Text_TDEnd->setText(range.endText);
    // The range may still be empty, with begin above end; the functions that apply it test for
    // that.
    return range;
}

QWidget* BatchBand::button(const QString& key) const
{
    const auto it = buttons_.find(key);
    // Looked up with find, since operator[] would insert a null entry for an unknown key.
    return it == buttons_.end() ? nullptr : it->second;
}

void BatchBand::showButtons(const QStringList& keys)
{
    // Runs over all known keys, not over `keys`, so buttons left out of the list are hidden again.
    for (const QString& key : batchButtonKeys())
        if (QWidget* w = button(key))
            w->setVisible(keys.contains(key));
}

} // namespace editor
