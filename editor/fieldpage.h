#pragma once
// What the pages made of numeric boxes share: the window's state and frame, the
// console's view of the units, the prompter, the panel, the field family that drives the
// boxes, a store on commit, and a few widget helpers.
#include "editor/fieldfamily.h"
#include "editor/parampage.h"

#include <vector>

class QLabel;
class QTableWidget;

namespace editor {

class FieldPage : public ParamPage {
public:
    QWidget* panel() override { return panel_; }
    bool hasStore() const override { return true; }
    void leaveEditor() override { family_->leaveFocused(); }
    FieldFamily& family() { return *family_; }

protected:
    FieldPage(PageContext& context, const char* panelName);

    // The page's bold title label.
    QLabel* makeTitle(const QString& text);
    // A read-only grid without headers: `rows` x `columns` centred cells of the given size,
    // row 0 one header cell over all columns.
    QTableWidget* makeGrid(const char* name, int rows, int columns, int cellWidth, int cellHeight);
    // The controls in this tab order (Tree_Select among them where the page puts it).
    static void applyTabOrder(const std::vector<QWidget*>& order);
    // Puts the control first in its window's tab order: Tab from the window's last stop
    // enters it.
    static void firstInWindow(QWidget* control);

    params::ParamWindowState& state_;
    ParamFrame& frame_;
    const EditorConsole& console_;
    platform::Prompter& prompter_;
    QWidget* tree_;
    QWidget* panel_;
    FieldFamily* family_;
};

} // namespace editor
