#pragma once
// Tab in a grid that only shows values, pressed as the operator presses it (through the X
// server): it leaves the grid for the window's next control, Shift+Tab for the previous
// one, while the arrow keys still move inside the grid.
#include "tests/support/realinput.h"

#include <QApplication>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <string>

namespace gridtab {

// The control that has the keyboard focus, for messages.
inline std::string focusName()
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "no control";
    return focus->objectName().isEmpty() ? std::string(focus->metaObject()->className())
                                         : focus->objectName().toStdString();
}

// Another control of the grid's window than the grid has the focus.
inline bool focusLeft(const QTableWidget& grid)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != &grid && focus->window() == grid.window();
}

// A click on the cell (row, column) gives the grid the focus; Right moves its current cell
// to the next column; Tab leaves the grid, Shift+Tab comes back into it, and Shift+Tab
// leaves it for the control before it.
inline void expectTabLeaves(realinput::RealInput& input, QTableWidget& grid, int row, int column)
{
    using realinput::waitFor;
    namespace key = realinput::key;
    QTableWidgetItem* item = grid.item(row, column);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(realinput::deliverClick(input, input.onScreen(*grid.viewport(), grid.visualItemRect(item).center())));
    ASSERT_TRUE(grid.hasFocus() && grid.currentRow() == row && grid.currentColumn() == column)
        << "the click gave the focus to " << focusName() << ", cell " << grid.currentRow() << "," << grid.currentColumn();
    ASSERT_TRUE(waitFor([&] { return input.keysGoTo(grid); })) << "the server gives the keys to another window";

    ASSERT_TRUE(realinput::deliverKey(input, key::Right));
    EXPECT_TRUE(waitFor([&] { return grid.currentColumn() == column + 1; })) << "Right moved to column " << grid.currentColumn();
    EXPECT_TRUE(grid.hasFocus()) << "Right gave the focus to " << focusName();

    ASSERT_TRUE(realinput::deliverKey(input, key::Tab));
    EXPECT_TRUE(waitFor([&] { return focusLeft(grid); })) << "after Tab the focus is in " << focusName();
    ASSERT_TRUE(realinput::deliverKey(input, key::Tab, true));
    EXPECT_TRUE(waitFor([&] { return grid.hasFocus(); })) << "after Shift+Tab the focus is in " << focusName();
    ASSERT_TRUE(realinput::deliverKey(input, key::Tab, true));
    EXPECT_TRUE(waitFor([&] { return focusLeft(grid); })) << "after Shift+Tab the focus is in " << focusName();
}

} // namespace gridtab
