/*
 * Builds what the numeric pages have in common: the panel, the field family that lives on it,
 * titles, read-only grids and the tab order. The constructor must run before a derived page makes
 * its controls, since they take panel_ as parent and are added to family_.
 */
#include "editor/fieldpage.h"

#include "editor/mergedgrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace editor {

FieldPage::FieldPage(PageContext& context, const char* panelName)
    : state_(context.state), frame_(context.frame), console_(context.console), prompter_(context.prompter),
      tree_(context.tree), panel_(new QWidget(context.panelParent))
{
    panel_->setObjectName(QString::fromUtf8(panelName));
    // As a child of the panel the family is deleted with it.
    family_ = new FieldFamily(frame_, prompter_, panel_);
}

QLabel* FieldPage::makeTitle(const QString& text)
{
    auto* title = new QLabel(text, panel_);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    return title;
}

QTableWidget* FieldPage::makeGrid(const char* name, int rows, int columns, int cellWidth, int cellHeight)
{
    auto* grid = new MergedCellGrid(rows, columns, panel_);
    grid->setObjectName(QString::fromUtf8(name));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setSpan(0, 0, 1, columns);
    for (int c = 0; c < columns; ++c) {
        grid->setColumnWidth(c, cellWidth);
        for (int r = 0; r < rows; ++r) {
            // Every cell gets an item here, so pages may call item(r, c)->setText() without a null
            // test.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(r, c, item);
        }
    }
    for (int r = 0; r < rows; ++r)
        grid->setRowHeight(r, cellHeight);
    grid->setFixedSize(columns * cellWidth + 4, rows * cellHeight + 4);
    return grid;
}

void FieldPage::applyTabOrder(const std::vector<QWidget*>& order)
{
    // A null entry breaks the chain at that place: neither of its neighbours is linked across it.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (order[i - 1] && order[i])
            QWidget::setTabOrder(order[i - 1], order[i]);
}

void FieldPage::firstInWindow(QWidget* control)
{
    // The window starts its own focus chain; setTabOrder moves a control behind a widget
    // that takes the focus only, so the window takes it for the moment of the call.
    QWidget* window = control->window();
    // The policy is put back after the call, so the window does not stay a tab stop itself.
    const Qt::FocusPolicy policy = window->focusPolicy();
    window->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(window, control);
    window->setFocusPolicy(policy);
}

} // namespace editor
