/*
 * Asks the operator through message, input and file boxes behind one interface, with a real and a
 * scripted implementation. The shorthands of Prompter fill in a MessageBoxSpec and pass it to
 * message(), so an implementation has only the full forms to supply. QtPrompter builds a Qt dialog
 * from the spec, runs it modally and turns its result back into a BoxAnswer or an optional text.
 * FakePrompter shows nothing: it records each request and answers from queues filled beforehand.
 * Both rely on boxAnswers for which answers a set of buttons allows and in which order.
 */
#include "platform/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace platform {

// ---- the shorthands -------------------------------------------------------------------

namespace {
MessageBoxSpec okBox(const QString& title, const QString& text, BoxIcon icon)
{
    MessageBoxSpec box;
    box.title = title;
    box.text = text;
    box.icon = icon;
    box.buttons = BoxButtons::Ok;
    return box;
}
} // namespace

void Prompter::information(const QString& title, const QString& text)
{
    message(okBox(title, text, BoxIcon::Information));
}

void Prompter::critical(const QString& title, const QString& text)
{
    message(okBox(title, text, BoxIcon::Critical));
}

void Prompter::exclamation(const QString& title, const QString& text)
{
    message(okBox(title, text, BoxIcon::Exclamation));
}

void Prompter::plain(const QString& title, const QString& text)
{
    message(okBox(title, text, BoxIcon::None));
}

// Anything but Yes counts as a refusal, Esc and a closed window included.
bool Prompter::question(const QString& title, const QString& text, bool defaultNo)
{
    MessageBoxSpec box;
    box.title = title;
    box.text = text;
    box.icon = BoxIcon::Question;
    box.buttons = BoxButtons::YesNo;
    // An index into the answers of YesNo, where 0 is Yes and 1 is No.
    box.defaultButton = defaultNo ? 1 : 0;
    return message(box) == BoxAnswer::Yes;
}

// The order is part of the contract: a spec's defaultButton is an index into this list, and its
// first entry is the fallback of escapeAnswer and the unscripted answer of FakePrompter.
// Reordering a case changes all three.
std::vector<BoxAnswer> boxAnswers(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok:
        return {BoxAnswer::Ok};
    case BoxButtons::OkCancel:
        return {BoxAnswer::Ok, BoxAnswer::Cancel};
    case BoxButtons::YesNo:
        return {BoxAnswer::Yes, BoxAnswer::No};
    case BoxButtons::YesNoCancel:
        return {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
    case BoxButtons::RetryCancel:
        return {BoxAnswer::Retry, BoxAnswer::Cancel};
    case BoxButtons::AbortRetryIgnore:
        return {BoxAnswer::Abort, BoxAnswer::Retry, BoxAnswer::Ignore};
    }
    return {BoxAnswer::Ok};
}

// ---- QtPrompter -----------------------------------------------------------------------

namespace {

// Used in both directions, to put the buttons on a box and to recognise the one pressed, so two
// answers must not share a button.
QMessageBox::StandardButton standardButton(BoxAnswer answer)
{
    switch (answer) {
    case BoxAnswer::Ok:
        return QMessageBox::Ok;
    case BoxAnswer::Cancel:
        return QMessageBox::Cancel;
    case BoxAnswer::Yes:
        return QMessageBox::Yes;
    case BoxAnswer::No:
        return QMessageBox::No;
    case BoxAnswer::Retry:
        return QMessageBox::Retry;
    case BoxAnswer::Abort:
        return QMessageBox::Abort;
    case BoxAnswer::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Exclamation:
        return QMessageBox::Warning;
    case BoxIcon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// What a box left with Esc or by closing its window answers.
BoxAnswer escapeAnswer(BoxButtons buttons)
{
    // Cancel is looked for before No, so YesNoCancel gives Cancel and YesNo gives No. Ok and
    // AbortRetryIgnore have neither and give their first answer, Ok and Abort.
    const std::vector<BoxAnswer> answers = boxAnswers(buttons);
    for (BoxAnswer escape : {BoxAnswer::Cancel, BoxAnswer::No}) {
        for (BoxAnswer answer : answers) {
            if (answer == escape)
                return answer;
        }
    }
    return answers.front();
}

QString titleOrApplicationName(const QString& title)
{
    if (!title.isEmpty())
        return title;
    return QGuiApplication::applicationDisplayName();
}

// Runs a dialog modally; the dialog may be deleted with its parent meanwhile.
template <typename Dialog>
bool runModal(Dialog* dialog)
{
    QPointer<Dialog> guard(dialog);
    const int result = dialog->exec();
    // The guard is tested as well as the result: true promises the caller that the dialog still
    // exists and can be read.
    return guard && result == QDialog::Accepted;
}

// A dialog of a window kept on top is kept on top too, so it never opens behind it.
template <typename Dialog>
Dialog* aboveParent(Dialog* dialog, QWidget* parent)
{
    if (parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return dialog;
}

} // namespace

// The box is a child of parent_ but is also handed to the caller, who may delete it first;
// message() does so through a unique_ptr.
QMessageBox* QtPrompter::createMessageBox(const MessageBoxSpec& spec) const
{
    auto* box = aboveParent(new QMessageBox(parent_), parent_);
    box->setWindowTitle(titleOrApplicationName(spec.title));
    box->setText(spec.text);
    // Left to itself, Qt guesses the format and would render a text that looks like markup, such
    // as a message quoting a tag.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(qtIcon(spec.icon));
    const std::vector<BoxAnswer> answers = boxAnswers(spec.buttons);
    QMessageBox::StandardButtons buttons;
    for (BoxAnswer answer : answers)
        buttons |= standardButton(answer);
    box->setStandardButtons(buttons);
    // An index outside the list sets no default and leaves the choice to Qt.
    if (spec.defaultButton >= 0 && spec.defaultButton < static_cast<int>(answers.size()))
        box->setDefaultButton(standardButton(answers[static_cast<std::size_t>(spec.defaultButton)]));
    return box;
}

// Translates the pressed button back by comparing it with the buttons that the same set of answers
// put on the box. With no button pressed, or one that is not in the set, it counts as Esc.
BoxAnswer QtPrompter::answerOf(const QMessageBox& box, BoxButtons buttons)
{
    const std::vector<BoxAnswer> answers = boxAnswers(buttons);
    if (QAbstractButton* clicked = box.clickedButton()) {
        const QMessageBox::StandardButton pressed = box.standardButton(clicked);
        for (BoxAnswer answer : answers) {
            if (standardButton(answer) == pressed)
                return answer;
        }
    }
    return escapeAnswer(buttons);
}

BoxAnswer QtPrompter::message(const MessageBoxSpec& spec)
{
    std::unique_ptr<QMessageBox> box(createMessageBox(spec));
    QPointer<QMessageBox> guard(box.get());
    box->exec();
    // While exec runs its event loop the parent may be destroyed and take the box with it. The
    // unique_ptr does not notice, so it must let go of the pointer or it would delete the box a
    // second time; the answer is then that of Esc, since the box can no longer be asked.
    if (!guard) {
        box.release();  // deleted with its parent while it ran
        return escapeAnswer(spec.buttons);
    }
    return answerOf(*box, spec.buttons);
}

QInputDialog* QtPrompter::createInputDialog(const InputBoxSpec& spec) const
{
    auto* dialog = aboveParent(new QInputDialog(parent_), parent_);
    dialog->setWindowTitle(titleOrApplicationName(spec.title));
    dialog->setLabelText(spec.prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(spec.masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog->setTextValue(spec.defaultText);
    return dialog;
}

// No value means cancelled; an empty string means that the operator accepted an empty field.
// Callers can tell the two apart.
std::optional<QString> QtPrompter::input(const InputBoxSpec& spec)
{
    std::unique_ptr<QInputDialog> dialog(createInputDialog(spec));
    QPointer<QInputDialog> guard(dialog.get());
    if (!runModal(dialog.get())) {
        if (!guard)
            dialog.release();
        return std::nullopt;
    }
    return dialog->textValue();
}

QFileDialog* QtPrompter::createFileDialog(const FileDialogSpec& spec, bool save) const
{
    auto* dialog =
        aboveParent(new QFileDialog(parent_, titleOrApplicationName(spec.title), spec.directory, spec.filter), parent_);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet, as saving needs; opening asks for one
        // existing file.
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!spec.defaultName.isEmpty())
            dialog->selectFile(spec.defaultName);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // Qt adds the suffix to a typed name that has none.
    if (!spec.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(spec.defaultSuffix);
    return dialog;
}

namespace {
// Takes over the dialog and deletes it on return, unless its parent has already done so; then the
// pointer is only released. An accepted dialog without a usable name counts as cancelled.
std::optional<QString> runFileDialog(std::unique_ptr<QFileDialog> dialog)
{
    QPointer<QFileDialog> guard(dialog.get());
    if (!runModal(dialog.get())) {
        if (!guard)
            dialog.release();
        return std::nullopt;
    }
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return files.front();
}
} // namespace

std::optional<QString> QtPrompter::openFile(const FileDialogSpec& spec)
{
    return runFileDialog(std::unique_ptr<QFileDialog>(createFileDialog(spec, false)));
}

std::optional<QString> QtPrompter::saveFile(const FileDialogSpec& spec)
{
    return runFileDialog(std::unique_ptr<QFileDialog>(createFileDialog(spec, true)));
}

// ---- FakePrompter ---------------------------------------------------------------------

namespace {

// The next scripted answer (none when the script has run out). The text is moved out of
// the queue as a QString, not as an optional, which optimised builds misread as
// possibly uninitialised.
std::optional<QString> takeAnswer(std::deque<std::optional<QString>>& answers)
{
    // An empty optional in the queue is a scripted cancel and uses up one entry, unlike a queue
    // that has run out. From a queue of "a" and an empty optional, three calls give "a", none,
    // none.
    if (answers.empty())
        return std::nullopt;
    const bool given = answers.front().has_value();
    QString text = given ? std::move(*answers.front()) : QString();
    answers.pop_front();
    if (!given)
        return std::nullopt;
    return text;
}

} // namespace

// Without a script the first answer of the set is given, whatever the spec's defaultButton says:
// an unscripted question() returns true even with defaultNo. A scripted answer is returned as it
// is, without a check that the box has such a button.
BoxAnswer FakePrompter::message(const MessageBoxSpec& box)
{
    Record record{Kind::Message, box, {}, {}};
    records_.push_back(record);
    if (messageAnswers_.empty())
        return boxAnswers(box.buttons).front();
    const BoxAnswer answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

std::optional<QString> FakePrompter::input(const InputBoxSpec& box)
{
    records_.push_back(Record{Kind::Input, {}, box, {}});
    return takeAnswer(inputAnswers_);
}

// Shares its queue with saveFile, so file answers must be scripted in the order in which the code
// under test opens either dialog.
std::optional<QString> FakePrompter::openFile(const FileDialogSpec& dialog)
{
    records_.push_back(Record{Kind::OpenFile, {}, {}, dialog});
    return takeAnswer(fileAnswers_);
}

std::optional<QString> FakePrompter::saveFile(const FileDialogSpec& dialog)
{
    records_.push_back(Record{Kind::SaveFile, {}, {}, dialog});
    return takeAnswer(fileAnswers_);
}

// Only message boxes count, oldest first; input and file requests are passed over.
QStringList FakePrompter::messageTexts() const
{
    QStringList texts;
    for (const Record& record : records_) {
        if (record.kind == Kind::Message)
            texts << record.box.text;
    }
    return texts;
}

// The pointer leads into records_, so it must not be used after clear(). Null when no message box
// has been recorded.
const MessageBoxSpec* FakePrompter::lastMessage() const
{
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->kind == Kind::Message)
            return &it->box;
    }
    return nullptr;
}

// Drops unused answers along with the records, so that nothing scripted for one case is given in
// the next.
void FakePrompter::clear()
{
    records_.clear();
    messageAnswers_.clear();
    inputAnswers_.clear();
    fileAnswers_.clear();
}

} // namespace platform
