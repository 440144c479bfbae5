#include "editor/csform.h"

#include "editor/batchband.h"
#include "link/usbgj.h"
#include "platform/desktopinput.h"
#include "platform/openingplace.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QStyle>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace editor {

CSForm::CSForm(const EditorConsole& console, unitlink::CommunicateModule& module, platform::TickerFactory& tickers,
               platform::Prompter& prompter, QWidget* parent, PageMaker pages)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSForm"));
    setWindowTitle(QStringLiteral("参数设置"));
    setModal(true);

    download_ = std::make_unique<params::ParamDownload>(state_, console, module, tickers, prompter, this);
    prompter_ = std::make_unique<platform::SuspendingPrompter>(
        prompter, std::initializer_list<platform::Ticker*>{&download_->TimerRun(0), &download_->TimerRun(1)});
    frame_ = std::make_unique<ParamFrame>(state_, console, *prompter_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    buildBar();
    layout->addWidget(barWidget_);

    auto* body = new QHBoxLayout;
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("Tree_Select"));
    tree_->setHeaderHidden(true);
    tree_->viewport()->installEventFilter(this);
    body->addWidget(tree_);

    // The batch band and the panels scroll together in the page area, which asks for the
    // room of the largest page; the window keeps the size it opens at whatever page shows.
    pageArea_ = new PageArea(this);
    pageArea_->setObjectName(QStringLiteral("Page_Area"));
    pageArea_->setWidgetResizable(true);
    pageArea_->setFrameShape(QFrame::NoFrame);
    panelArea_ = new QWidget;
    auto* right = new QVBoxLayout(panelArea_);
    right->setContentsMargins(0, 0, 0, 0);
    batch_ = new BatchBand(panelArea_);
    batch_->wireRange(*frame_, *prompter_);
    batch_->hide();
    right->addWidget(batch_);
    panelLayout_ = new QVBoxLayout;
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    right->addLayout(panelLayout_, 1);
    pageArea_->setWidget(panelArea_);
    body->addWidget(pageArea_, 1);
    layout->addLayout(body, 1);
    for (int unit = 0; unit < 2; ++unit)
        layout->addWidget(&download_->USBGJ(unit));

    PageContext context{state_, *frame_, console, *prompter_, panelArea_, batch_, tree_};
    for (const PageSpec& spec : pageTable()) {
        std::unique_ptr<ParamPage> page = pages(spec, context);
        if (!page)
            continue;
        QWidget* panel = page->panel();
        panel->setParent(panelArea_);
        panelLayout_->addWidget(panel);
        panel->hide();
        const QString key = QString::fromUtf8(spec.key);
        panels_[key] = panel;
        frame_->setPage(key, std::move(page));
    }
    // Enter is the pages' own: no button of the window clicks on it.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (!syncing_ && current)
            frame_->pickNode(current->data(0, Qt::UserRole).toString());
    });
    // A click on the node already current picks it again (the page is committed and refilled).
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (!syncing_ && item && pressOnCurrent_)
            frame_->pickNode(item->data(0, Qt::UserRole).toString());
        pressOnCurrent_ = false;
    });
    connect(selectCKQ_, &QComboBox::activated, this, [this](int index) {
        const std::uint8_t shown = state_.Tai_Index;
        frame_->pickUnit(index);
        // The pages now show the other unit's values.
        if (state_.Tai_Index != shown)
            platform::forgetChoices(*pageArea_);
    });
    bar_.setToolClickHandler([this](platform::MenuTool& tool) { frame_->toolClicked(tool.key()); });
    download_->RunningChanged = [this](bool running) {
        frame_->downloadRunningChanged();
        // Asked to end meanwhile: the window goes once the download has.
        if (closingForExit_ && !running)
            QMetaObject::invokeMethod(this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
    };
    frame_->Send_Parameter = [this] { return download_->Send_Parameter(); };
    frame_->Download_Running = [this] { return download_->Download_Running(); };
    frame_->changed = [this] { sync(); };

    frame_->load();
    buildTree();
    tree_->setFixedWidth(treeWidth());
    sync();
    pageArea_->setLargestPage(largestPage());
    resize(openingSize());
    platform::placeOnOpening(*this, platform::OpeningPlace::OnOwner);
    // A control that takes the focus (Tab, Enter or a page's own key) is scrolled into view
    // whole, not only its caret.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !panelArea_->isAncestorOf(now))
            return;
        const QPoint centre = now->mapTo(panelArea_, now->rect().center());
        pageArea_->ensureVisible(centre.x(), centre.y(), now->width() / 2 + 4, now->height() / 2 + 4);
    });
}

QSize CSForm::PageArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return largest_ + QSize(frame, frame);
}

QSize CSForm::largestPage() const
{
    // A hidden widget takes no room in a layout: each panel is measured on its own, with
    // the band above it where the page shows the band.
    const QSize band = batch_->sizeHint();
    const int spacing = std::max(0, panelArea_->layout()->spacing());
    QSize largest(0, 0);
    for (const PageSpec& spec : pageTable()) {
        const auto it = panels_.find(QString::fromUtf8(spec.key));
        if (it == panels_.end())
            continue;
        QSize page = it->second->sizeHint().expandedTo(it->second->minimumSizeHint());
        if (spec.batchBand)
            page = QSize(std::max(page.width(), band.width()), page.height() + spacing + band.height());
        largest = largest.expandedTo(page);
    }
    return largest;
}

QSize CSForm::openingSize() const
{
    // The layout's own hint, with the band hidden or shown, is the largest page's; a
    // smaller screen cuts it when the window opens, frame and caption included.
    return layout()->totalSizeHint();
}

int CSForm::treeWidth() const
{
    // Every caption whole at its depth, the expert nodes' included; a root is indented once
    // for its decoration, a page twice.
    const QFontMetrics metrics(tree_->font());
    const int textMargins = 2 * (tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1);
    int widest = 0;
    for (const PageSpec& spec : pageTable()) {
        const int depth = spec.parent[0] == '\0' ? 1 : 2;
        widest = std::max(widest, depth * tree_->indentation() +
                                      metrics.horizontalAdvance(QString::fromUtf8(spec.caption)) + textMargins);
    }
    return std::max(190, widest + 2 * tree_->frameWidth() + 4);
}

CSForm::~CSForm()
{
    disconnect(focusWatch_);  // the children go before this object
    frame_->changed = nullptr;
    download_->RunningChanged = nullptr;
}

void CSForm::buildBar()
{
    using Kind = platform::MenuTool::Kind;
    platform::MenuBand* tools = bar_.addBand(csbar::ToolBar, platform::MenuBand::Kind::ToolBar, QStringLiteral("工具栏"));
    tools->addTool(csbar::SaveCS, QStringLiteral("保存参数"));
    tools->addTool(csbar::SendCS, QStringLiteral("发送参数"));
    platform::MenuBand* units = bar_.addBand(csbar::ToolBar2, platform::MenuBand::Kind::ToolBar);
    units->addTool(QStringLiteral("Label_CKQ"), QStringLiteral("当前选择的采控器是"), Kind::Label);
    units->addTool(csbar::SelectCKQ, QString(), Kind::Custom);
    units->addTool(QStringLiteral("Label_Extend"), QStringLiteral("扩展命令"), Kind::Label);
    units->addTool(csbar::Extend_Command, QString(), Kind::Custom);

    barWidget_ = new platform::MenuBarWidget(bar_, {}, this);
    selectCKQ_ = new QComboBox;
    selectCKQ_->setObjectName(csbar::SelectCKQ);
    selectCKQ_->setEditable(false);
    selectCKQ_->addItems({QStringLiteral("第一台"), QStringLiteral("第二台")});
    barWidget_->setCustomWidget(csbar::ToolBar2, csbar::SelectCKQ, selectCKQ_);
    auto* host = new QWidget;
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    extendCommand_ = new QLineEdit(host);
    extendCommand_->setObjectName(QStringLiteral("Text_extend_command"));
    extendCommand_->setEchoMode(QLineEdit::Password);
    extendCommand_->setMaxLength(6);
    extendCommand_->setFixedWidth(120);
    QFont font = extendCommand_->font();
    font.setPointSizeF(14.25);
    extendCommand_->setFont(font);
    extendCommand_->installEventFilter(this);
    hostLayout->addWidget(extendCommand_);
    extendHint_ = new QPlainTextEdit(host);
    extendHint_->setObjectName(QStringLiteral("Text_extend_command_hint"));
    extendHint_->setReadOnly(true);
    extendHint_->setPlainText(QStringLiteral("双击此处\n退出专家模式"));
    extendHint_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    extendHint_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    font.setPointSizeF(7);
    extendHint_->setFont(font);
    extendHint_->document()->setDocumentMargin(1);
    // The Chinese lines come from a fallback font, taller than the font's own metrics.
    const QFontMetrics metrics(font);
    const int line = std::max(metrics.lineSpacing(), metrics.boundingRect(QStringLiteral("退出专家模式")).height() + 2);
    extendHint_->setFixedSize(120, 2 * line + 2 * extendHint_->frameWidth() + 4);
    extendHint_->viewport()->installEventFilter(this);
    extendHint_->hide();
    hostLayout->addWidget(extendHint_);
    // The bar keeps its height whether the box or the hint stands in it.
    host->setMinimumHeight(std::max(extendCommand_->sizeHint().height(), extendHint_->height()));
    barWidget_->setCustomWidget(csbar::ToolBar2, csbar::Extend_Command, host);
}

void CSForm::showExtendState()
{
    const bool expert = frame_->Expert_Mode();
    if (expert == expertShown_)
        return;
    expertShown_ = expert;
    extendCommand_->clear();
    if (!expert) {
        // Once left, the box keeps the smaller size.
        QFont font = extendCommand_->font();
        font.setPointSizeF(12.75);
        extendCommand_->setFont(font);
    }
    extendCommand_->setVisible(!expert);
    extendHint_->setVisible(expert);
}

void CSForm::buildTree()
{
    const QString selected = frame_->selectedNode();
    const QSignalBlocker block(tree_);
    tree_->clear();
    nodes_.clear();
    for (const QString& key : frame_->treeNodes()) {
        const PageSpec* spec = pageSpec(key);
        const QString parent = QString::fromUtf8(spec->parent);
        QTreeWidgetItem* item = parent.isEmpty() ? new QTreeWidgetItem(tree_)
                                                 : new QTreeWidgetItem(nodes_.at(parent));
        item->setText(0, QString::fromUtf8(spec->caption));
        item->setData(0, Qt::UserRole, key);
        nodes_[key] = item;
    }
    tree_->expandAll();
    if (QTreeWidgetItem* current = node(selected))
        tree_->setCurrentItem(current);
}

QTreeWidgetItem* CSForm::node(const QString& key) const
{
    const auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : it->second;
}

void CSForm::sync()
{
    if (!tree_)
        return;  // the frame reports while the window is still being built
    syncing_ = true;
    bar_.tool(csbar::ToolBar, csbar::SaveCS)->setEnabled(frame_->saveEnabled());
    bar_.tool(csbar::ToolBar, csbar::SendCS)->setEnabled(frame_->sendEnabled());
    bar_.tool(csbar::ToolBar2, csbar::SelectCKQ)->setEnabled(frame_->selectorEnabled());
    {
        const QSignalBlocker block(selectCKQ_);
        selectCKQ_->setCurrentIndex(frame_->selectorIndex());
        selectCKQ_->setEnabled(frame_->selectorEnabled());
    }
    showExtendState();
    {
        QStringList built;
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = tree_->topLevelItem(i);
            built << root->data(0, Qt::UserRole).toString();
            for (int j = 0; j < root->childCount(); ++j)
                built << root->child(j)->data(0, Qt::UserRole).toString();
        }
        if (built != frame_->treeNodes())
            buildTree();
    }
    {
        const QSignalBlocker block(tree_);
        tree_->setEnabled(frame_->treeEnabled());
        QTreeWidgetItem* selected = node(frame_->selectedNode());
        if (selected) {
            tree_->setCurrentItem(selected);
        } else {
            tree_->setCurrentItem(nullptr);
            tree_->clearSelection();
        }
    }
    // The panel that goes is hidden before the one that comes is shown: never two at once.
    for (const auto& [key, panel] : panels_)
        if (key != frame_->shownPanel())
            panel->hide();
    if (const auto shown = panels_.find(frame_->shownPanel()); shown != panels_.end())
        shown->second->show();
    batch_->setVisible(frame_->batchBandShown());
    batch_->showButtons(frame_->shownBatchButtons());
    syncing_ = false;
    bar_.recalcLayout();
}

bool CSForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == extendCommand_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The code is only checked, never kept: the box is emptied either way.
                const QString typed = extendCommand_->text();
                extendCommand_->clear();
                frame_->enterExpert(typed);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            extendCommand_->clear();  // a code typed in part is dropped
        }
    }
    if (extendHint_ && watched == extendHint_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        frame_->leaveExpert();
        return true;
    }
    if (tree_ && watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = tree_->itemAt(mouse->position().toPoint());
        pressOnCurrent_ = item && item == tree_->currentItem() && !frame_->selectedNode().isEmpty();
    }
    return QDialog::eventFilter(watched, event);
}

void CSForm::reject()
{
    if (frame_->requestClose())
        QDialog::reject();
}

void CSForm::closeForExit()
{
    closingForExit_ = true;
    if (!download_->Download_Running())
        QDialog::reject();
}

} // namespace editor
