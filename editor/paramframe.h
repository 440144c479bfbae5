#pragma once
// The frame of the parameter window CSForm as a plain object: the window's state
// (CS_Saved, Is_Loading, Switch_Guard, Page_Key over the parameter store's
// ParamWindowState), its load and unload, the unit selector, the tree of pages and the
// page switch, the commit of a page and the tools SaveCS and SendCS. The widget around
// it forwards the operator's picks and clicks and shows what the frame says is shown.
//
// A unit whose parameter database cannot be read has no record: the tree, the panels
// and both tools are off for it, nothing is written for it, and picking it again
// retries. A failed write is never taken for a save: CS_Saved stays false and whatever
// was to follow the save (a unit switch, the close) does not happen.
#include "editor/editorconsole.h"
#include "editor/parampage.h"
#include "params/paramwindowstate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace platform {
class Prompter;
}

namespace editor {

// Keys of the tool bar ActiveBar21.
namespace csbar {
inline const QString ToolBar = QStringLiteral("ToolBar");
inline const QString ToolBar2 = QStringLiteral("ToolBar2");
inline const QString SaveCS = QStringLiteral("SaveCS");
inline const QString SendCS = QStringLiteral("SendCS");
inline const QString SelectCKQ = QStringLiteral("SelectCKQ");
inline const QString Extend_Command = QStringLiteral("Extend_Command");
} // namespace csbar

class ParamFrame {
public:
    ParamFrame(params::ParamWindowState& state, const EditorConsole& console, platform::Prompter& prompter);
    ~ParamFrame();
    ParamFrame(const ParamFrame&) = delete;
    ParamFrame& operator=(const ParamFrame&) = delete;

    // The page of a key of the page table; the frame owns it.
    void setPage(const QString& key, std::unique_ptr<ParamPage> page);
    ParamPage* page(const QString& key) const;

    // The download of the parameter store, as the window wires it.
    std::function<bool()> Send_Parameter;
    std::function<bool()> Download_Running;
    // Whatever the frame shows changed; the widget takes it over.
    std::function<void()> changed;

    // The window's load: the first unit, no page shown, the tree of the group CGCS.
    void load();
    // The operator selected a node of Tree_Select (also the node already shown).
    void pickNode(const QString& key);
    // The operator picked an item of SelectCKQ.
    void pickUnit(int index);
    // A tool of ActiveBar21 was clicked.
    void toolClicked(const QString& key);
    // The window is asked to close (Esc, the title bar): true when it may close.
    bool requestClose();
    // The download started or ended.
    void downloadRunningChanged();
    // Enter in the code box outside expert mode: true when the typed code matches the
    // installation's expert code and the mode was entered. The code is only checked.
    bool enterExpert(const QString& typed);
    // The double click on the code box in expert mode: leaves it. A page of the hidden
    // group that is shown stays on screen, and Page_Key keeps naming it.
    void leaveExpert();
    bool Expert_Mode() const { return state_.Expert_Mode; }

    // For the pages: an edit of the operator marks the record unsaved unless the window
    // itself is putting values into controls.
    void operatorEdited();
    // A page with tabs changed the batch buttons it shows.
    void batchButtonsChanged();
    // Raises Is_Loading for its lifetime (refills of a page by its own scroll bar or tab).
    class Loading {
    public:
        explicit Loading(ParamFrame& frame);
        ~Loading();
        Loading(const Loading&) = delete;
        Loading& operator=(const Loading&) = delete;

    private:
        ParamFrame& frame_;
        bool was_;
    };

    params::ParamWindowState& state() { return state_; }
    params::CS_Record& shownRecord() { return state_.CS_Records[state_.Tai_Index]; }

    // The window's state.
    bool CS_Saved() const { return saved_; }
    bool Is_Loading() const { return loading_; }
    bool Switch_Guard() const { return switchGuard_; }
    const QString& Page_Key() const { return pageKey_; }
    // The shown unit's record was read from its database.
    bool recordLoaded() const { return loaded_; }

    // What is shown.
    QStringList treeNodes() const;          // keys of the nodes in the tree, in order
    const QString& selectedNode() const { return selectedNode_; }  // "" when none
    const QString& shownPanel() const { return shownPanel_; }      // key of the page shown, ""
    bool batchBandShown() const { return batchBand_; }
    const QStringList& shownBatchButtons() const { return batchButtons_; }
    bool saveEnabled() const { return saveEnabled_; }
    bool sendEnabled() const { return sendEnabled_; }
    bool treeEnabled() const { return loaded_; }
    int selectorIndex() const { return state_.Tai_Index; }
    bool selectorEnabled() const { return !downloadRunning(); }

private:
    void Save_Page();
    void Refresh_ToolBar();
    void Init_Tree();
    // The page switch to `key` (the node selected).
    void switchPage(const QString& key);
    // Save_Page, Write_Parameter, CS_Saved := true; false (after its box) when the write failed.
    bool saveShown();
    // Read_Parameter for Tai_Index; a failure shows its box and leaves no page shown.
    void readShown();
    void clearPage();
    void expertModeChanged();
    void leaveEditor();
    bool downloadRunning() const { return Download_Running && Download_Running(); }
    void notify();

    params::ParamWindowState& state_;
    const EditorConsole& console_;
    platform::Prompter& prompter_;
    std::map<QString, std::unique_ptr<ParamPage>> pages_;
    bool saved_ = true;
    bool loading_ = false;
    bool switchGuard_ = false;
    QString pageKey_;
    bool loaded_ = false;
    bool treeBuilt_ = false;
    QString selectedNode_;
    QString shownPanel_;
    bool batchBand_ = false;
    QStringList batchButtons_;
    bool saveEnabled_ = false;
    bool sendEnabled_ = false;
};

} // namespace editor
