/*
 * Edits three text arrays of the record, one entry per channel, on three tabs that work alike.
 * Each tab is a grid of boxes that acts as a window onto the channels, moved by its scroll bar.
 * The record is the only store: show() copies its texts into the boxes, and boxChanged() writes
 * each edit back at once, except while ParamFrame::Loading is held. Batch buttons change the
 * record directly and refill the tab. Key presses reach boxKey() through the event filter, which
 * moves the focus and limits what may be typed.
 */
#include "editor/identitypage.h"

#include "editor/batchband.h"
#include "editor/fieldfamily.h"
#include "editor/paramframe.h"
#include "platform/desktopinput.h"
#include "platform/entryfocus.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>
#include <QVBoxLayout>

namespace editor {

namespace {

// One position moves the view by one row of kColumns channels. With 4 columns and 32 boxes,
// position 8 starts at 4 × 8 + 1 = 33 and ends at 4 × 8 + 32 = 64.
constexpr int kLastPosition = 8;  // position 8 shows channels 33 to 64
const QChar kMarker = QLatin1Char('$');

// A project-name box: wraps, and keeps the page's typing limit for what the operator
// types, pastes, drops or composes; the window's own texts may be longer.
class NameBox : public QPlainTextEdit {
public:
    NameBox(int limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit)
    {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Tab goes to the next control in place of putting a tab character into the name.
        setTabChangesFocus(true);
        // Two whole lines (and the pixels the box wants beyond them before it drops its
        // bar); a longer text scrolls to the caret, with a bar that says so.
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The sample mixes Chinese and Latin letters, so the height allows for both kinds of
        // glyph.
        QTextLayout line(QStringLiteral("工程Ag"), font());
        line.beginLayout();
        QTextLine first = line.createLine();
        // The line is laid out by this call, so its height may be read only afterwards.
        first.setLineWidth(1000);
        const qreal height = first.height();
        line.endLayout();
        // With a line height of 17, a margin of 4 and a frame of 1 this gives 34 + 8 + 2 + 2 = 46.
        setFixedHeight(qCeil(2 * height + 2 * document()->documentMargin()) + 2 + 2 * frameWidth());
        // The bar that comes with a longer text narrows the lines: the caret's line may move
        // down out of view after the box scrolled to it.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
            if (hasFocus())
                ensureCursorVisible();
        });
    }
    int limit() const { return limit_; }
    // How many characters may still go in, in place of the selection.
    qsizetype room() const
    {
        const QTextCursor cursor = textCursor();
        // characterCount() includes the closing paragraph mark, hence the 1. With a limit of 20,
        // 18 characters and 3 of them selected, 15 are kept and 5 may go in.
        const qsizetype kept = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
        // A text from the record may exceed the limit; room is then 0 and not negative, and
        // nothing can be added until it is shortened.
        return std::max<qsizetype>(0, limit_ - kept);
    }

protected:
    // Paste and drop both arrive here. What exceeds the room is cut off at the end, and formatting
    // is lost because only plain text goes in.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source || !source->hasText())
            return;
        insertPlainText(source->text().left(room()));
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        if (event->commitString().size() > room()) {
            // The event is rebuilt with a shorter commit string; preedit text, attributes and
            // replacement range are carried over so that the composition goes on undisturbed.
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(event->commitString().left(room()), event->replacementStart(),
                                event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }

private:
    int limit_;
};

QString boxText(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    // Whatever is not a QLineEdit must be a QPlainTextEdit; the functions below rely on the same
    // two kinds.
    return static_cast<const QPlainTextEdit*>(box)->toPlainText();
}

// Selection start and length as the boxes report them; the caret when nothing is selected.
struct Selection {
    qsizetype start = 0;
    qsizetype length = 0;
};

Selection selectionOf(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) {
        // Without a selection QLineEdit reports a start of -1, so the caret has to be asked for
        // instead.
        if (line->hasSelectedText())
            return {line->selectionStart(), line->selectionLength()};
        return {line->cursorPosition(), 0};
    }
    const QTextCursor cursor = static_cast<const QPlainTextEdit*>(box)->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Left with a selection drops it and leaves the caret at its start.
void collapseToStart(QWidget* box, qsizetype start)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setCursorPosition(static_cast<int>(start));
        return;
    }
    auto* text = static_cast<QPlainTextEdit*>(box);
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(static_cast<int>(start));
    // textCursor() returned a copy; the caret moves only when it is set back.
    text->setTextCursor(cursor);
}

} // namespace

// What one tab needs so that the same methods can serve all three. The index in boxes and labels
// is the place in the grid, not the channel, which depends on the scroll position too.
struct IdentityPage::Tab {
    int index = 0;
    // Names the array within any record, so it stays right when another record is shown.
    params::Column<QString, params::kChannels> params::CS_Record::*array = nullptr;
    std::array<QWidget*, kBoxes> boxes{};
    std::array<QLabel*, kBoxes> labels{};
    QScrollBar* scroll = nullptr;
    QString button;  // its batch button
};

IdentityPage::IdentityPage(PageContext& context)
    : ChannelPage(context, "Parameter_Serial_Number")
{
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    Tab_BH = new QTabWidget(panel_);
    Tab_BH->setObjectName(QStringLiteral("Tab_BH"));
    layout->addWidget(Tab_BH);

    struct Made {
        const char* caption;
        const char* prefix;  // of the object names
        params::Column<QString, params::kChannels> params::CS_Record::*array;
        const char* button;
    };
    const Made made[3] = {{"工程名称", "GCMC", &params::CS_Record::GCMC, "Command_SameGCMC"},
                          {"工程编号", "GCBH", &params::CS_Record::GCBH, "Command_SameGCBH"},
                          {"土样编号", "TYBH", &params::CS_Record::TYBH, "Command_SameTYBH"}};
    for (int t = 0; t < 3; ++t) {
        auto tab = std::make_unique<Tab>();
        tab->index = t;
        tab->array = made[t].array;
        tab->button = QString::fromUtf8(made[t].button);
        const QString suffix = QString::fromUtf8(made[t].prefix);
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        auto* grid = new QGridLayout;
        for (int i = 0; i < kBoxes; ++i) {
            auto* label = new QLabel(page);
            label->setObjectName(QStringLiteral("Label_%1_%2").arg(suffix).arg(i));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            reserveCaption(label);
            QWidget* box = nullptr;
            if (t == 0) {
                // The limit belongs to the box, not to the channel: box 0 takes 60 characters at
                // every scroll position, the others 20.
                auto* name = new NameBox(i == 0 ? 60 : 20, page);
                Text_GCMC[static_cast<std::size_t>(i)] = name;
                box = name;
                // The tab is looked up when the signal comes, since it is moved into tabs_ only at
                // the end of this pass.
                QObject::connect(name, &QPlainTextEdit::textChanged, this, [this, t, i] { boxChanged(*tabs_[t], i); });
            } else {
                auto* line = new QLineEdit(page);
                line->setAttribute(Qt::WA_InputMethodEnabled, false);
                (t == 1 ? Text_GCBH : Text_TYBH)[static_cast<std::size_t>(i)] = line;
                box = line;
                if (t == 2) {
                    // Nothing but the page's own paste brings text in.
                    line->setContextMenuPolicy(Qt::NoContextMenu);
                    line->setAcceptDrops(false);
                }
                QObject::connect(line, &QLineEdit::textChanged, this, [this, t, i] { boxChanged(*tabs_[t], i); });
            }
            box->setObjectName(QStringLiteral("Text_%1_%2").arg(suffix).arg(i));
            box->setMinimumWidth(110);
            box->installEventFilter(this);
            platform::selectWholeTextOnFocus(*box);
            tab->boxes[static_cast<std::size_t>(i)] = box;
            tab->labels[static_cast<std::size_t>(i)] = label;
            (t == 0 ? Label_GCMC : t == 1 ? Label_GCBH : Label_TYBH)[static_cast<std::size_t>(i)] = label;
            // Captions take the even columns and boxes the odd ones. With 4 columns, box 5 lands
            // in row 1, its caption in column 2 and itself in column 3.
            grid->addWidget(label, i / kColumns, 2 * (i % kColumns));
            grid->addWidget(box, i / kColumns, 2 * (i % kColumns) + 1);
        }
        for (int c = 0; c < kColumns; ++c)
            grid->setColumnStretch(2 * c + 1, 1);
        row->addLayout(grid, 1);
        tab->scroll = new QScrollBar(Qt::Vertical, page);
        tab->scroll->setObjectName(QStringLiteral("Scroll_%1").arg(suffix));
        tab->scroll->setRange(0, kLastPosition);
        tab->scroll->setPageStep(1);
        tab->scroll->setTracking(true);
        row->addWidget(tab->scroll);
        QObject::connect(tab->scroll, &QScrollBar::valueChanged, this, [this, t] { refill(*tabs_[t]); });
        platform::scrollPageWith(*page, *tab->scroll);
        (t == 0 ? Scroll_GCMC : t == 1 ? Scroll_GCBH : Scroll_TYBH) = tab->scroll;
        Tab_BH->addTab(page, QString::fromUtf8(made[t].caption));
        tabs_[static_cast<std::size_t>(t)] = std::move(tab);
    }
    // Connected after the tabs are added, because the first addTab() already emits currentChanged
    // and tabChanged() would find tabs_ empty.
    QObject::connect(Tab_BH, &QTabWidget::currentChanged, this, [this] { tabChanged(); });

    if (band_) {
        auto batchOn = [this](int t, std::function<void(params::CS_Record&, const batch::Range&)> apply) {
            return [this, t, apply] {
                // apply is held by reference here, which is enough only while runBatch() calls it
                // before returning. The refill is needed because the boxes do not notice a change
                // made in the record itself.
                runBatch([this, &apply](const batch::Range& r) { apply(frame_.shownRecord(), r); },
                         [this, t] { refill(*tabs_[static_cast<std::size_t>(t)]); });
            };
        };
        QObject::connect(band_->Command_SameGCMC, &QPushButton::clicked, this,
                         batchOn(0, [](params::CS_Record& r, const batch::Range& range) { batch::copyFirst(r.GCMC, range); }));
        QObject::connect(band_->Command_SameGCBH, &QPushButton::clicked, this,
                         batchOn(1, [](params::CS_Record& r, const batch::Range& range) { batch::copyFirst(r.GCBH, range); }));
        QObject::connect(band_->Command_SameTYBH, &QPushButton::clicked, this,
                         batchOn(2, [this](params::CS_Record& r, const batch::Range& range) {
                             // The option selected now decides the numbering.
                             if (band_->Option_HT->isChecked())
                                 batch::numberPairs(r.TYBH, range);
                             else
                                 batch::numberPlain(r.TYBH, range);
                         }));
    }
    panel_->hide();
}

IdentityPage::~IdentityPage() = default;

IdentityPage::Tab& IdentityPage::tabOf(int index)
{
    // An index of -1, which a tab widget without a current page reports, becomes the first tab.
    return *tabs_[static_cast<std::size_t>(std::clamp(index, 0, 2))];
}

// Fills the current tab only; the others get their texts when they are selected. It takes no
// Loading guard of its own, so the caller holds one, as tabChanged() does.
void IdentityPage::fill()
{
    Tab& tab = tabOf(Tab_BH->currentIndex());
    show(tab, tab.scroll->value());
}

QStringList IdentityPage::batchButtons() const
{
    switch (Tab_BH->currentIndex()) {
    case 1: return {QStringLiteral("Command_SameGCBH")};
    case 2: return {QStringLiteral("Command_SameTYBH"), QStringLiteral("Option_HT"), QStringLiteral("Option_CG")};
    default: return {QStringLiteral("Command_SameGCMC")};
    }
}

void IdentityPage::Show_GCMC(int position)
{
    show(*tabs_[0], position);
}

void IdentityPage::Show_GCBH(int position)
{
    show(*tabs_[1], position);
}

void IdentityPage::Show_TYBH(int position)
{
    show(*tabs_[2], position);
}

// The position must agree with the tab's scroll bar, because boxChanged() works out the channel
// from the bar and not from this argument.
void IdentityPage::show(Tab& tab, int position)
{
    const int total = channelTotal();
    const auto& texts = frame_.shownRecord().*tab.array;
    for (int i = 0; i < kBoxes; ++i) {
        // Channels count from 1, the array from 0. With 4 columns, box 5 at position 2 shows
        // channel 4 × 2 + 5 + 1 = 14, which is entry 13.
        const int channel = kColumns * position + i + 1;
        tab.labels[static_cast<std::size_t>(i)]->setText(QStringLiteral("第%1通道").arg(channel));
        QWidget* box = tab.boxes[static_cast<std::size_t>(i)];
        const QString& text = texts[static_cast<std::size_t>(channel - 1)];
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setText(text);
        else
            static_cast<QPlainTextEdit*>(box)->setPlainText(text);
        // Boxes beyond the unit's channels keep showing the record's text but cannot be edited or
        // reached by a move.
        box->setEnabled(channel <= total);
    }
}

void IdentityPage::refill(Tab& tab)
{
    // Held until the function returns, so that the texts set by show() are not taken for edits.
    ParamFrame::Loading loading(frame_);
    show(tab, tab.scroll->value());
}

void IdentityPage::boxChanged(Tab& tab, int box)
{
    // The window's own fills put the record's texts into the boxes: nothing to store.
    if (frame_.Is_Loading())
        return;
    // The reverse of the sum in show(): box 5 at position 2 with 4 columns gives entry 13.
    const int index = kColumns * tab.scroll->value() + box;
    (frame_.shownRecord().*tab.array)[static_cast<std::size_t>(index)] = boxText(tab.boxes[static_cast<std::size_t>(box)]);
    frame_.operatorEdited();
}

void IdentityPage::tabChanged()
{
    // The fill puts the record's own texts into the boxes: the saved flag stays as it was.
    {
        ParamFrame::Loading loading(frame_);
        fill();
    }
    // Called after the guard has ended and with the new tab current, so batchButtons() answers for
    // that tab.
    frame_.batchButtonsChanged();
}

void IdentityPage::focusBox(Tab& tab, int box)
{
    QWidget* target = tab.boxes[static_cast<std::size_t>((box + kBoxes) % kBoxes)];
    // An unusable target leaves the focus where it is. With 20 channels in use, Enter in the box
    // of channel 20 therefore does nothing.
    if (usable(target))
        target->setFocus(Qt::OtherFocusReason);
}

// Returns true for a key that is used up here and false for one the box shall handle itself. Moves
// stay within the boxes in view; none of them turns the scroll bar.
bool IdentityPage::boxKey(Tab& tab, int box, QWidget& widget, QKeyEvent& key)
{
    const Selection selection = selectionOf(&widget);
    switch (key.key()) {
    case Qt::Key_Left:
        if (key.modifiers() & Qt::ShiftModifier)
            return false;
        // The first Left only drops the selection; it takes another one at the start of the text
        // to go to the previous box.
        if (selection.length > 0) {
            collapseToStart(&widget, selection.start);
            return true;
        }
        if (selection.start == 0)
            focusBox(tab, box == 0 ? kBoxes - 1 : box - 1);
        return false;
    case Qt::Key_Right:
        if (key.modifiers() & Qt::ShiftModifier)
            return false;
        // True also when the selection reaches the end, so Right leaves a wholly selected box at
        // once.
        if (selection.start + selection.length == boxText(&widget).size())
            focusBox(tab, box == kBoxes - 1 ? 0 : box + 1);
        return false;
    case Qt::Key_Up:
        // Wraps within the column: with 4 columns and 32 boxes, Up from box 2 goes to 28 + 2 = 30,
        // and Down from 30 returns to 30 % 4 = 2.
        focusBox(tab, box < kColumns ? (kBoxes - kColumns) + box % kColumns : box - kColumns);
        return true;
    case Qt::Key_Down:
        focusBox(tab, box >= kBoxes - kColumns ? box % kColumns : box + kColumns);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Swallowing the key also keeps line breaks from being typed into the project names.
        focusBox(tab, box == kBoxes - 1 ? 0 : box + 1);
        return true;
    default: break;
    }
    if (tab.index == 2) {
        auto& line = static_cast<QLineEdit&>(widget);
        // Tested before the typed text, because otherwise the box would run its own paste and keep
        // the marker.
        if (key.matches(QKeySequence::Paste)) {
            // The clipboard's text without its "$": the marker never comes in from outside.
            if (!line.isReadOnly())
                line.insert(QApplication::clipboard()->text().remove(kMarker));
            return true;
        }
        return key.text().contains(kMarker);
    }
    if (tab.index == 0) {
        const QString text = key.text();
        // Backspace and other control characters are not printable and Ctrl shortcuts are left
        // out, so a full box can still be edited, copied and shortened.
        const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(key.modifiers() & Qt::ControlModifier);
        if (typed && text.size() > static_cast<NameBox&>(widget).room())
            return true;
    }
    return false;
}

bool IdentityPage::eventFilter(QObject* watched, QEvent* event)
{
    for (const auto& tab : tabs_) {
        // The constructor installs this filter while it is still filling tabs_, so an entry may be
        // null.
        if (!tab)
            continue;
        const auto it = std::find(tab->boxes.begin(), tab->boxes.end(), watched);
        if (it == tab->boxes.end())
            continue;
        const int box = static_cast<int>(it - tab->boxes.begin());
        QWidget& widget = **it;
        switch (event->type()) {
        case QEvent::KeyPress: return boxKey(*tab, box, widget, *static_cast<QKeyEvent*>(event));
        case QEvent::ShortcutOverride: {
            // Enter and the arrows are the page's moves, never a shortcut of the window.
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which
                // boxKey() then turns into a move.
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The middle button would paste the X11 selection, "$" and all.
            return tab->index == 2 && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
        default: return false;
        }
    }
    return false;
}

} // namespace editor
