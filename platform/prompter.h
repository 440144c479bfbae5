#pragma once
// Every message box, input box and file dialog of the system goes through a Prompter:
// QtPrompter shows real dialogs, FakePrompter (tests) records each box and answers
// from a script, so that no modal loop blocks a test.
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QWidget;

namespace platform {

enum class BoxIcon { None, Information, Question, Exclamation, Critical };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageBoxSpec {
    QString title;        // empty: the application's display name
    QString text;
    BoxIcon icon = BoxIcon::None;
    // In the order the names give them: Abort, Retry, Ignore; Yes, No, Cancel; ...
    BoxButtons buttons = BoxButtons::Ok;
    // Index of the default button among the buttons in that order (0 = first); -1 or an
    // index beyond the buttons = the style's default.
    int defaultButton = -1;
};

struct InputBoxSpec {
    QString title;
    QString prompt;
    QString defaultText;
    bool masked = false;  // typed characters are not shown (access codes)
};

struct FileDialogSpec {
    QString title;
    QString directory;
    QString filter;       // Qt filter text, e.g. "数据文件 (*.da)"
    QString defaultName;  // save dialogs
    QString defaultSuffix;  // added to a typed name without one, e.g. ".dat"
};

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual BoxAnswer message(const MessageBoxSpec& box) = 0;
    // The typed text, or nothing when cancelled.
    virtual std::optional<QString> input(const InputBoxSpec& box) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> openFile(const FileDialogSpec& dialog) = 0;
    virtual std::optional<QString> saveFile(const FileDialogSpec& dialog) = 0;

    // Shorthands for the common boxes (button OK).
    void information(const QString& title, const QString& text);
    void critical(const QString& title, const QString& text);
    void exclamation(const QString& title, const QString& text);
    void plain(const QString& title, const QString& text);  // no icon
    // Question with Yes/No; true for Yes. defaultNo makes No the default button.
    bool question(const QString& title, const QString& text, bool defaultNo = false);
};

// The buttons of a box in their order, as answers.
std::vector<BoxAnswer> boxAnswers(BoxButtons buttons);

// Shows modal dialogs (application modal when there is no parent). A message box left
// with Esc or by closing its window answers Cancel when it has a Cancel button, else No
// when it has No, else Ok for a box with OK alone, else Abort (Abort, Retry, Ignore).
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    BoxAnswer message(const MessageBoxSpec& box) override;
    std::optional<QString> input(const InputBoxSpec& box) override;
    std::optional<QString> openFile(const FileDialogSpec& dialog) override;
    std::optional<QString> saveFile(const FileDialogSpec& dialog) override;

    // The dialogs as they would be shown, built but not shown (for tests). The caller
    // owns them.
    QMessageBox* createMessageBox(const MessageBoxSpec& box) const;
    QInputDialog* createInputDialog(const InputBoxSpec& box) const;
    QFileDialog* createFileDialog(const FileDialogSpec& dialog, bool save) const;
    // The answer of a finished message box.
    static BoxAnswer answerOf(const QMessageBox& box, BoxButtons buttons);

private:
    QWidget* parent_;
};

// Records every box and answers from a script. A box with no scripted answer takes
// its default (the first button; Cancel for inputs and file dialogs), so that a test
// that forgot an answer sees the box in the record rather than hanging.
class FakePrompter : public Prompter {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile };
    struct Record {
        Kind kind;
        MessageBoxSpec box;      // Message
        InputBoxSpec inputBox;   // Input
        FileDialogSpec dialog;   // OpenFile, SaveFile
    };

    // Scripted answers, taken in order by the matching kind of box.
    void answerMessage(BoxAnswer answer) { messageAnswers_.push_back(answer); }
    void answerInput(std::optional<QString> text) { inputAnswers_.push_back(std::move(text)); }
    void answerFile(std::optional<QString> path) { fileAnswers_.push_back(std::move(path)); }

    BoxAnswer message(const MessageBoxSpec& box) override;
    std::optional<QString> input(const InputBoxSpec& box) override;
    std::optional<QString> openFile(const FileDialogSpec& dialog) override;
    std::optional<QString> saveFile(const FileDialogSpec& dialog) override;

    const std::vector<Record>& records() const { return records_; }
    // Texts of the message boxes shown, in order.
    QStringList messageTexts() const;
    // The last message box shown, or null.
    const MessageBoxSpec* lastMessage() const;
    // Forgets the records and the answers not yet taken.
    void clear();

private:
    std::vector<Record> records_;
    std::deque<BoxAnswer> messageAnswers_;
    std::deque<std::optional<QString>> inputAnswers_;
    std::deque<std::optional<QString>> fileAnswers_;
};

} // namespace platform
