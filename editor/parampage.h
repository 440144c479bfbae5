#pragma once
// A page of the parameter window plugs into the frame through ParamPage: a panel that
// holds all its controls (the frame alone shows and hides it), a fill from the shown
// record, and either a store that the frame calls on commit or handlers that put each
// edit into the record at once. The frame's page table (data) names each page's key,
// node caption, parent node, panel and whether it shows the batch band.
#include "editor/editorconsole.h"
#include "params/paramwindowstate.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>

class QWidget;

namespace platform {
class Prompter;
}

namespace editor {

class ParamFrame;
class BatchBand;

class ParamPage {
public:
    virtual ~ParamPage() = default;

    // The container of the page's controls.
    virtual QWidget* panel() = 0;
    // Sets the controls from the shown record; called with Is_Loading raised.
    virtual void fill() = 0;
    // Pages whose fields wait for a commit read their controls back into the shown
    // record here; the others store each edit at once and keep the default.
    virtual bool hasStore() const { return false; }
    virtual void store() {}
    // Runs the leave (limit check, message, write-back) of the field or cell editor that
    // holds the focus, before anything commits the page or changes the unit.
    virtual void leaveEditor() {}
    // Keys of the batch band's buttons that the page shows now (a page with tabs may
    // change them with its tab).
    virtual QStringList batchButtons() const { return {}; }
    // The expert mode was entered or left (Expert_Mode already holds the new state).
    virtual void expertModeChanged() {}
};

// One row of the page table.
struct PageSpec {
    const char* key;
    const char* caption;
    const char* parent;  // "" for a root node
    const char* panel;   // "" for a group node
    bool batchBand;      // the band TD_Deal is shown with the page
    bool expertOnly;     // the second root and its pages come with the expert mode
};

// The nodes of the tree in their order: the group CGCS and its five pages, the expert
// root YCCS and its two pages.
std::span<const PageSpec> pageTable();
const PageSpec* pageSpec(const QString& key);

// The keys of the batch band's buttons, in the order the band shows them.
QStringList batchButtonKeys();

// What a page is given when it is made.
struct PageContext {
    params::ParamWindowState& state;
    ParamFrame& frame;                // Is_Loading, the operator's edits, the shown record
    const EditorConsole& console;
    platform::Prompter& prompter;     // boxes; the download's timers stand still meanwhile
    QWidget* panelParent;             // where the page's panel goes
    BatchBand* batchBand;             // the buttons of TD_Deal
    QWidget* tree;                    // Tree_Select, which takes its place in a page's tab order
};

// Makes the page of a key of the page table (group nodes have none).
std::unique_ptr<ParamPage> makePage(const PageSpec& spec, PageContext& context);

} // namespace editor
