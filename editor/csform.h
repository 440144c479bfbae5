#pragma once
// The parameter window CSForm ("参数设置"): the tool bar ActiveBar21 with the tools
// SaveCS and SendCS and the unit selector SelectCKQ, the tree Tree_Select, the panels of
// the pages, the batch band TD_Deal and the download's two link controls. Its logic is
// the frame (editor/paramframe.h); this widget forwards the operator's picks and shows
// what the frame says is shown.
//
// No push button of the window is a default button: Enter belongs to the key handlers
// of the pages. Esc and the title bar's close both ask the frame whether it may close.
// When the program is asked to end, it closes without asking and without saving; a
// download under way ends first.
#include "editor/editorconsole.h"
#include "editor/paramframe.h"
#include "editor/parampage.h"
#include "params/download.h"
#include "params/paramwindowstate.h"
#include "platform/menuband.h"
#include "platform/modalexit.h"
#include "platform/suspendingprompter.h"

#include <QDialog>
#include <QScrollArea>

#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace platform {
class TickerFactory;
}
namespace unitlink {
class CommunicateModule;
}

namespace editor {

class BatchBand;

using PageMaker = std::function<std::unique_ptr<ParamPage>(const PageSpec&, PageContext&)>;

class CSForm : public QDialog, public platform::ExitClosable {
public:
    // Builds the window and runs its load. `pages` makes the page of each key of the page
    // table (the program's pages by default).
    CSForm(const EditorConsole& console, unitlink::CommunicateModule& module, platform::TickerFactory& tickers,
           platform::Prompter& prompter, QWidget* parent = nullptr, PageMaker pages = makePage);
    ~CSForm() override;

    ParamFrame& frame() { return *frame_; }
    params::ParamWindowState& state() { return state_; }
    params::ParamDownload& download() { return *download_; }
    platform::MenuBar& ActiveBar21() { return bar_; }
    QComboBox* SelectCKQ() const { return selectCKQ_; }
    QTreeWidget* Tree_Select() const { return tree_; }
    BatchBand* TD_Deal() const { return batch_; }
    // The page area: the batch band and the shown panel, scrolled where the window is
    // smaller than the largest page.
    QScrollArea* pageArea() const { return pageArea_; }
    // The code box of the expert mode: the masked line outside it, the read-only hint
    // "双击此处" / "退出专家模式" in it (a double click there leaves).
    QLineEdit* Text_extend_command() const { return extendCommand_; }
    QPlainTextEdit* extendHint() const { return extendHint_; }
    QTreeWidgetItem* node(const QString& key) const;

    // The frame's view: tools, selector, tree, panels and batch band as the frame says.
    void sync();

    void reject() override;
    void closeForExit() override;

private:
    // Asks for the room of the largest page, whichever page is shown.
    class PageArea : public QScrollArea {
    public:
        using QScrollArea::QScrollArea;
        void setLargestPage(QSize size) { largest_ = size; updateGeometry(); }
        QSize sizeHint() const override;

    private:
        QSize largest_{0, 0};
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    void buildBar();
    void buildTree();
    void showExtendState();
    QSize largestPage() const;
    QSize openingSize() const;
    int treeWidth() const;

    params::ParamWindowState state_;
    std::unique_ptr<params::ParamDownload> download_;
    std::unique_ptr<platform::SuspendingPrompter> prompter_;
    std::unique_ptr<ParamFrame> frame_;
    platform::MenuBar bar_{QStringLiteral("ActiveBar21")};
    platform::MenuBarWidget* barWidget_ = nullptr;
    QComboBox* selectCKQ_ = nullptr;
    QLineEdit* extendCommand_ = nullptr;
    QPlainTextEdit* extendHint_ = nullptr;
    bool expertShown_ = false;
    QTreeWidget* tree_ = nullptr;
    BatchBand* batch_ = nullptr;
    PageArea* pageArea_ = nullptr;
    QWidget* panelArea_ = nullptr;
    QVBoxLayout* panelLayout_ = nullptr;
    std::map<QString, QTreeWidgetItem*> nodes_;
    std::map<QString, QWidget*> panels_;
    QMetaObject::Connection focusWatch_;
    bool syncing_ = false;
    bool pressOnCurrent_ = false;
    bool closingForExit_ = false;
};

} // namespace editor
