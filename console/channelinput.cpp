/*
 * Runs the modal channel entry from the request to the confirmed text. askChannel builds a fresh
 * box, fills it through setup and blocks in exec, while eventFilter screens the keys typed into
 * the field. Enter and the button both end in confirm, which limits the number and stores it in
 * result_. An unset result_ is how a cancelled box is told from a confirmed one, so the return
 * value of exec is not needed.
 */
#include "console/channelinput.h"

#include "params/valueentry.h"
#include "platform/entryfocus.h"
#include "platform/prompter.h"
#include "platform/ticksource.h"

#include <QFocusEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace console {

namespace {

constexpr std::int16_t kBackspace = 8;

} // namespace

MyInputBox::MyInputBox(platform::Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("输入"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QFont font(QStringLiteral("宋体"), 12);
    Label_Title = new QLabel(QStringLiteral("请输入通道号"), this);
    Label_Title->setFont(font);
    Text_Value = new QLineEdit(QStringLiteral("1"), this);
    Text_Value->setFont(font);
    Command_OK = new QPushButton(QStringLiteral("确定"), this);
    // Push buttons in a dialog are auto-default, so Enter could click them; here eventFilter
    // handles Enter in the field itself.
    Command_OK->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(Text_Value);
    row->addWidget(Command_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_Title);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Text_Value->installEventFilter(this);
    platform::selectWholeTextOnFocus(*Text_Value);
    connect(Command_OK, &QPushButton::clicked, this, [this] { confirm(); });
}

void MyInputBox::setup(const ChannelRequest& request)
{
    setWindowTitle(request.caption);
    Label_Title->setText(request.label);
    Text_Value->setText(request.text);
    highest_ = request.highest;
    result_.reset();
}

void MyInputBox::limit()
{
    // A focus change during Check_Value can come back here through eventFilter; the flag makes
    // that nested call return at once.
    if (limiting_)
        return;
    limiting_ = true;
    params::Check_Value(*Text_Value, 1, highest_, 0, prompter_);
    limiting_ = false;
}

void MyInputBox::confirm()
{
    // Enter leaves the focus in the field, so no FocusOut has limited the number yet.
    limit();
    result_ = Text_Value->text();
    accept();
}

bool MyInputBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Text_Value)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut:
        if (!platform::windowFocus(static_cast<QFocusEvent*>(event)->reason()))
            limit();
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            confirm();
            return true;
        }
        std::int16_t code = 0;
        if (key->key() == Qt::Key_Backspace)
            code = kBackspace;
        else if (key->text().size() == 1 && key->text().at(0).unicode() >= 32)
            code = static_cast<std::int16_t>(key->text().at(0).unicode());
        else
            break;  // moving keys and the like keep their usual meaning
        // A selection is what the key would replace: with "1" wholly selected, start is 0 and
        // length 1. Without one, the key acts at the cursor.
        const int start = Text_Value->hasSelectedText() ? Text_Value->selectionStart() : Text_Value->cursorPosition();
        const int length = Text_Value->hasSelectedText() ? static_cast<int>(Text_Value->selectedText().size()) : 0;
        // A result of 0 means the key is refused, and returning true keeps it from the field.
        if (params::keyNumber(Text_Value->text(), start, length, code, 0).key == 0)
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> ChannelInputBoxPrompt::askChannel(const ChannelRequest& request)
{
    MyInputBox box(prompter_, owner_);
    box.setup(request);
    if (pollTimer_)
        pollTimer_->suspend();
    box.exec();
    if (pollTimer_)
        pollTimer_->resume();
    return box.result();
}

} // namespace console
