#pragma once
// The channel identity page (node BH, panel Parameter_Serial_Number): the project name,
// project number and sample number of each channel on the three tabs of Tab_BH, 32
// channels at a time in 8 rows of 4 boxes, scrolled over the 64 channels by the tab's
// scroll bar (0..8, one row of 4 channels a step). Every edit goes into the shown record
// at once; channels above the unit's Channel_Total are shown but locked.
//
// The project names are wrapping multi-line boxes whose typing the page limits to 20
// characters (60 in box 0); the numbers are single-line boxes without input method, and
// a "$" enters a sample number neither typed nor pasted (a stored "$" marker is shown
// and kept). Enter, Up and Down move between the boxes and never reach a button.
#include "editor/channelpage.h"


#include <array>
#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QTabWidget;

namespace editor {

class IdentityPage : public ChannelPage {
public:
    static constexpr int kBoxes = 32;
    static constexpr int kRows = 8;
    static constexpr int kColumns = 4;

    explicit IdentityPage(PageContext& context);
    ~IdentityPage() override;

    void fill() override;
    QStringList batchButtons() const override;

    // The fills of the three tabs at a scroll position.
    void Show_GCMC(int position);
    void Show_GCBH(int position);
    void Show_TYBH(int position);

    QTabWidget* Tab_BH = nullptr;
    std::array<QPlainTextEdit*, kBoxes> Text_GCMC{};
    std::array<QLineEdit*, kBoxes> Text_GCBH{};
    std::array<QLineEdit*, kBoxes> Text_TYBH{};
    std::array<QLabel*, kBoxes> Label_GCMC{};
    std::array<QLabel*, kBoxes> Label_GCBH{};
    std::array<QLabel*, kBoxes> Label_TYBH{};
    QScrollBar* Scroll_GCMC = nullptr;
    QScrollBar* Scroll_GCBH = nullptr;
    QScrollBar* Scroll_TYBH = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab;
    Tab& tabOf(int index);
    void show(Tab& tab, int position);
    // Refills the tab at its scroll bar's position, as its scroll bar does.
    void refill(Tab& tab);
    void boxChanged(Tab& tab, int box);
    bool boxKey(Tab& tab, int box, QWidget& widget, QKeyEvent& key);
    void focusBox(Tab& tab, int box);
    void tabChanged();

    std::array<std::unique_ptr<Tab>, 3> tabs_;
};

} // namespace editor
