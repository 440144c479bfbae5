/*
 * Decodes a unit's loess criterion into caption and label text, and turns the dialog's buttons
 * into queued commands. Form_HT passes replies and clicks to LoessCriterion, then shows the texts
 * it holds. The unit of the last reply is the one that the commands, and the end of the query on
 * closing, refer to.
 */
#include "console/loess.h"

#include "console/commandcode.h"
#include "console/reply.h"
#include "console/pollloop.h"
#include "platform/vbnum.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace console {

namespace {

// Twips to pixels.
int px(int twips) { return twips / 15; }

} // namespace

void LoessCriterion::refreshData(std::int16_t index, const platform::Bytes& data)
{
    // Set before the length test, so even a short reply changes the unit that the buttons act on.
    unit_ = index;
    caption_ = QStringLiteral("第%1台采集器，查看/修改黄土浸水判别标准").arg(index + 1);
    if (data.size() < kLoessReplyBytes)
        return;
    QString mode;
    if (data[0] == 0)
        mode = QStringLiteral("人工判定");
    else if (data[0] == 1)
        mode = QStringLiteral("自动判定");
    else
        return;
    // The threshold is in 0.001 mm, low byte first: bytes 220 and 5 give 220 + 256 * 5 = 1500,
    // shown as 1.5 mm.
    const int threshold = data[1] + 256 * data[2];
    label_ = mode + platform::format3(threshold / 1000.0) + QStringLiteral("mm");
}

bool LoessCriterion::current()
{
    return isCurrentOrTell(console_, unit_);
}

bool LoessCriterion::setMode(const QString& mode, std::int32_t code)
{
    // Tested before the question, so the operator is not asked to confirm a change that would be
    // refused.
    if (!current())
        return false;
    const platform::BoxAnswer answer = console_.prompter().message(
        {QStringLiteral("确定吗？"), QStringLiteral("确定要将黄土浸水判定方式修改为“%1”吗？").arg(mode),
         platform::BoxIcon::Question, platform::BoxButtons::YesNo});
    return answer == platform::BoxAnswer::Yes && console_.Set_Command(unit_, code, Empty_Data());
}

bool LoessCriterion::setAuto() { return setMode(QStringLiteral("自动判定"), Comm_SetAuto); }

bool LoessCriterion::setManual() { return setMode(QStringLiteral("人工判定"), Comm_SetManual); }

bool LoessCriterion::changeBXZ(const QString& text)
{
    // "1.5" becomes 1500. "0.0004" rounds to 0 and "10" gives 10000; both lie outside 1 to 9999
    // and bring the error box.
    const auto threshold = platform::roundToInt(platform::leadingNumber(text) * 1000.0, 1, 9999);
    if (!threshold) {
        console_.prompter().message({QStringLiteral("错误"),
                                     QStringLiteral("变形值超出允许范围，请输入一个大于0小于10的数字！"),
                                     platform::BoxIcon::Critical, platform::BoxButtons::Ok});
        return false;
    }
    return current() &&
           console_.Set_Command(unit_, Comm_ChangeBXZ, Empty_Data(), static_cast<std::int32_t>(*threshold));
}

void LoessCriterion::closed() { console_.setLoessQuery(unit_, false); }

Form_HT::Form_HT(OperatorConsole& console, QWidget* parent) : QDialog(parent), logic_(console)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(5745), px(1530));
    const QFont big(QStringLiteral("宋体"), 18);
    QFont small(QStringLiteral("宋体"));
    // Set separately because QFont's constructor takes whole point sizes only.
    small.setPointSizeF(10.5);
    Label_Data = new QLabel(this);
    Label_Data->setGeometry(px(120), px(120), px(3255), px(495));
    Label_Data->setAlignment(Qt::AlignCenter);
    Label_Data->setFont(big);
    Text_BXZ = new QLineEdit(this);
    Text_BXZ->setGeometry(px(3360), px(120), px(2295), px(495));
    Text_BXZ->setAlignment(Qt::AlignCenter);
    Text_BXZ->setFont(big);
    auto button = [this, &small](const QString& text, int x, int width) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(px(x), px(960), px(width), px(495));
        b->setFont(small);
        // Otherwise Enter in the threshold field would press one of the buttons, as QDialog does
        // with auto-default buttons.
        b->setAutoDefault(false);
        return b;
    };
    Command_SetAuto = button(QStringLiteral("设为自动判定"), 45, 1575);
    Command_SetManual = button(QStringLiteral("设为人工判定"), 1725, 1575);
    Command_ChangeBXZ = button(QStringLiteral("修改自动判别变形值"), 3405, 2295);
    connect(Command_SetAuto, &QPushButton::clicked, this, [this] { logic_.setAuto(); });
    connect(Command_SetManual, &QPushButton::clicked, this, [this] { logic_.setManual(); });
    connect(Command_ChangeBXZ, &QPushButton::clicked, this, [this] {
        // The focus returns to the field after any refusal, whether of the number, of the unit or
        // by the queue.
        if (!logic_.changeBXZ(Text_BXZ->text()))
            Text_BXZ->setFocus();
    });
}

void Form_HT::refreshData(std::int16_t index, const platform::Bytes& data)
{
    logic_.refreshData(index, data);
    setWindowTitle(logic_.caption());
    // After a short reply or an unknown mode this is still the previous text, while the title
    // already names the new unit.
    Label_Data->setText(logic_.labelText());
}

void Form_HT::closeEvent(QCloseEvent* event)
{
    // QDialog::closeEvent may itself call reject(), so closed() can run twice; it sets the same
    // false both times.
    logic_.closed();
    QDialog::closeEvent(event);
}

void Form_HT::reject()
{
    // Esc closes the dialog as its frame does.
    logic_.closed();
    QDialog::reject();
}

} // namespace console
