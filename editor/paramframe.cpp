/*
 * Runs the parameter window as a set of flags and keys that every operator action changes and
 * notify() then announces. Picking a node ends the open editor, commits the old page into the
 * record of Tai_Index and fills the new page from it; picking a unit reads another record first
 * and refills without a commit. Three flags steer this: saved_ tells whether edits await writing,
 * loading_ keeps fills from counting as edits, and switchGuard_ blocks unit picks and the commit
 * of the old page.
 */
#include "editor/paramframe.h"

#include "params/accesscode.h"
#include "params/paramdb.h"
#include "platform/installation.h"
#include "platform/prompter.h"

namespace editor {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kGroup = QStringLiteral("CGCS");

} // namespace

// All three arguments are kept as references and must outlive the frame.
ParamFrame::ParamFrame(params::ParamWindowState& state, const EditorConsole& console, platform::Prompter& prompter)
    : state_(state), console_(console), prompter_(prompter)
{
}

ParamFrame::~ParamFrame() = default;

// Replacing a page destroys the old one, so pointers got from page() die with it. The page must
// not be null: expertModeChanged calls every entry unchecked.
void ParamFrame::setPage(const QString& key, std::unique_ptr<ParamPage> page)
{
    pages_[key] = std::move(page);
}

ParamPage* ParamFrame::page(const QString& key) const
{
    const auto it = pages_.find(key);
    return it == pages_.end() ? nullptr : it->second.get();
}

// Remembers the earlier value so that scopes can nest: one opened while loading_ is already true
// leaves it true when it ends.
ParamFrame::Loading::Loading(ParamFrame& frame) : frame_(frame), was_(frame.loading_)
{
    frame_.loading_ = true;
}

ParamFrame::Loading::~Loading()
{
    frame_.loading_ = was_;
}

void ParamFrame::notify()
{
    if (changed)
        changed();
}

void ParamFrame::load()
{
    state_.Tai_Index = 0;
    pageKey_.clear();
    selectedNode_.clear();
    shownPanel_.clear();
    batchBand_ = false;
    batchButtons_.clear();
    loading_ = true;
    // The window sets the selector itself: no unit switch follows.
    switchGuard_ = true;
    notify();
    switchGuard_ = false;
    state_.Expert_Mode = false;
    saved_ = true;
    readShown();
    Init_Tree();
    loading_ = false;
    Refresh_ToolBar();
}

void ParamFrame::Init_Tree()
{
    treeBuilt_ = true;
}

QStringList ParamFrame::treeNodes() const
{
    QStringList keys;
    if (!treeBuilt_)
        return keys;
    for (const PageSpec& spec : pageTable())
        if (!spec.expertOnly || state_.Expert_Mode)
            keys << QString::fromUtf8(spec.key);
    return keys;
}

void ParamFrame::readShown()
{
    QString error;
    loaded_ = params::Read_Parameter(state_.Tai_Index, console_, state_.CS_Records[state_.Tai_Index],
                                     state_.T90_FixedTime, error);
    // The page goes before the box opens, so Save_Page finds an empty key and puts nothing into a
    // record that was not read.
    if (!loaded_) {
        clearPage();
        prompter_.message({kTitle, error, platform::BoxIcon::Critical});
    }
}

void ParamFrame::clearPage()
{
    pageKey_.clear();
    selectedNode_.clear();
    shownPanel_.clear();
    batchBand_ = false;
    batchButtons_.clear();
}

void ParamFrame::leaveEditor()
{
    if (!loaded_ || shownPanel_.isEmpty())
        return;
    if (ParamPage* shown = page(shownPanel_))
        shown->leaveEditor();
}

// Goes by pageKey_, not by the selected node: a hidden page still on screen after leaveExpert is
// committed too. A group's key has no page and commits nothing.
void ParamFrame::Save_Page()
{
    if (pageKey_.isEmpty())
        return;
    ParamPage* shown = page(pageKey_);
    if (shown && shown->hasStore())
        shown->store();
}

void ParamFrame::Refresh_ToolBar()
{
    const bool running = downloadRunning();
    // At most one tool is on: an edit turns save on and send off, a successful save swaps them. A
    // running download blocks only send.
    saveEnabled_ = loaded_ && !saved_;
    sendEnabled_ = loaded_ && saved_ && !running;
    notify();
}

void ParamFrame::operatorEdited()
{
    if (loading_)
        return;
    saved_ = false;
    Refresh_ToolBar();
}

void ParamFrame::batchButtonsChanged()
{
    if (ParamPage* shown = shownPanel_.isEmpty() ? nullptr : page(shownPanel_))
        batchButtons_ = shown->batchButtons();
    notify();
}

void ParamFrame::pickNode(const QString& key)
{
    if (!loaded_ || !pageSpec(key))
        return;
    // Must come before switchPage, which remembers saved_: an edit reported while the editor
    // closes then still counts as unsaved.
    leaveEditor();
    switchPage(key);
}

void ParamFrame::switchPage(const QString& key)
{
    // Storing or filling a page may report edits, so the flag is put back at the end: a switch by
    // itself makes a record neither saved nor unsaved.
    const bool remembered = saved_;
    if (!switchGuard_)
        Save_Page();
    // Empty until the fill is done, so leaveEditor and batchButtonsChanged find no page in the
    // meantime. For a group node it stays empty.
    shownPanel_.clear();
    {
        Loading loading(*this);
        batchButtons_.clear();
        const PageSpec* spec = pageSpec(key);
        batchBand_ = spec && spec->batchBand;
        if (ParamPage* shown = page(key)) {
            batchButtons_ = shown->batchButtons();
            shown->fill();
            shownPanel_ = key;
        }
    }
    pageKey_ = key;
    selectedNode_ = key;
    saved_ = remembered;
    Refresh_ToolBar();
}

// Commits the page first, since the write takes the record and not the controls. The tool bar is
// left to the callers, who refresh it after success and failure alike.
bool ParamFrame::saveShown()
{
    Save_Page();
    QString error;
    if (!params::Write_Parameter(state_.Tai_Index, shownRecord(), error)) {
        prompter_.message({kTitle, error, platform::BoxIcon::Critical});
        return false;
    }
    saved_ = true;
    return true;
}

void ParamFrame::pickUnit(int index)
{
    if (switchGuard_ || (index != 0 && index != 1))
        return;
    if (downloadRunning()) {
        notify();  // the selector shows the shown unit again
        return;
    }
    if (index == state_.Tai_Index && loaded_)
        return;
    leaveEditor();
    if (loaded_ && !saved_ && !loading_) {
        const platform::BoxAnswer answer =
            prompter_.message({QStringLiteral("保存?"), QStringLiteral("参数已经修改，并且没有保存，是否保存参数？"),
                               platform::BoxIcon::Question, platform::BoxButtons::YesNoCancel});
        // Cancel, and a save that failed: the old unit stays with its edits.
        if (answer == platform::BoxAnswer::Cancel || (answer == platform::BoxAnswer::Yes && !saveShown())) {
            // The refresh lets the selector return to the old unit; the guard turns away a
            // pickUnit call that this sets off.
            switchGuard_ = true;
            Refresh_ToolBar();
            switchGuard_ = false;
            return;
        }
    }
    // From here shownRecord() is the new unit's, while the controls still hold the old values: no
    // commit may run until the page is refilled. Edits refused with No are dropped, as picking the
    // old unit again reads its record anew.
    state_.Tai_Index = static_cast<std::uint8_t>(index);
    readShown();
    // A page of the hidden group left on screen when expert mode was left has no node
    // to refill from: it goes, so that no later commit puts the old unit's values into
    // the new unit's record.
    if (loaded_ && selectedNode_.isEmpty() && !shownPanel_.isEmpty())
        clearPage();
    if (loaded_ && !selectedNode_.isEmpty()) {
        // Refills the page shown from the new record; commits nothing of the old one.
        switchGuard_ = true;
        switchPage(selectedNode_);
        switchGuard_ = false;
    }
    // Needed after switchPage, which restores the flag it found: after the answer No that is
    // false, though the new record is fresh.
    saved_ = true;
    Refresh_ToolBar();
}

void ParamFrame::toolClicked(const QString& key)
{
    if (key.compare(csbar::SaveCS, Qt::CaseInsensitive) == 0) {
        if (loaded_) {
            leaveEditor();
            saveShown();
        }
    } else if (key.compare(csbar::SendCS, Qt::CaseInsensitive) == 0) {
        if (loaded_ && saved_ && !downloadRunning() && Send_Parameter)
            Send_Parameter();
    }
    Refresh_ToolBar();
}

bool ParamFrame::requestClose()
{
    if (downloadRunning()) {
        prompter_.message({kTitle, QStringLiteral("参数正在发送，请等发送结束后再关闭。"), platform::BoxIcon::Information});
        return false;
    }
    // Ends the open editor before saved_ is tested, so that its last edit still brings up the
    // question.
    leaveEditor();
    if (saved_ || !loaded_)
        return true;
    const platform::BoxAnswer answer =
        prompter_.message({kTitle, QStringLiteral("参数已经修改并未保存，是否保存后退出参数设置界面？"),
                           platform::BoxIcon::Question, platform::BoxButtons::YesNoCancel});
    switch (answer) {
    case platform::BoxAnswer::Yes: {
        const bool saved = saveShown();
        Refresh_ToolBar();
        return saved;
    }
    case platform::BoxAnswer::No: return true;
    // Cancel, or any answer other than Yes and No, keeps the window open.
    default: return false;
    }
}

void ParamFrame::downloadRunningChanged()
{
    Refresh_ToolBar();
}

bool ParamFrame::enterExpert(const QString& typed)
{
    if (state_.Expert_Mode)
        return false;
    if (!params::checkAccessCode(params::AccessCode::Expert, typed, platform::readSettings().expertCodeHash))
        return false;
    state_.Expert_Mode = true;
    expertModeChanged();
    return true;
}

void ParamFrame::leaveExpert()
{
    if (!state_.Expert_Mode)
        return;
    // pageKey_ and shownPanel_ are left alone here, so edits on a hidden page still shown can be
    // committed later.
    state_.Expert_Mode = false;
    // The node of a hidden page goes with its group; nothing else is selected and no
    // page switch runs.
    if (const PageSpec* spec = pageSpec(selectedNode_); spec && spec->expertOnly)
        selectedNode_.clear();
    expertModeChanged();
}

void ParamFrame::expertModeChanged()
{
    // Every page hears of the change, shown or not, before the widget is notified.
    for (const auto& entry : pages_)
        entry.second->expertModeChanged();
    notify();
}

} // namespace editor
