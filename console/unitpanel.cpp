/*
 * Shows the state of two units in their panels. A status reply is decoded by a free function into
 * a PanelView, and apply writes the parts that view carries to the widgets, the loop's Unit_State
 * and the values kept here. Refresh_Panel, Init_Grid and Refresh_Command instead work from the
 * loop's online, current and state fields, and refreshUnit runs them in that order. Grid sizes are
 * computed in twips and set in pixels, again after a resize of a viewport. Public methods given an
 * index other than 0 or 1 do nothing or return a default.
 */
#include "console/unitpanel.h"

#include "console/gridlayout.h"
#include "console/mainform.h"
#include "console/menustate.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

namespace console {

namespace {

const QString kMainMenu = QStringLiteral("MainMenu");
const QString kPrompt = QStringLiteral("Prompt");
const QString kStatusPane = QStringLiteral("StatusBar_Prompt");
const QString kSave_f0 = QStringLiteral("Menu_Save_f0");
const QString kValveControl = QStringLiteral("Menu_Valve_Control");
const QString kMenuCommand = QStringLiteral("Menu_Command");

// Checked before at(), where a negative index would turn into a huge array position.
bool validIndex(std::int16_t index) { return index == 0 || index == 1; }
std::size_t at(std::int16_t index) { return static_cast<std::size_t>(index); }

// Finds a push button by its key through a table of member pointers, so one table serves both
// panels. An unknown key gives null, which Refresh_Command passes over.
QPushButton* button(UnitPanel& p, const QString& key)
{
    const struct {
        const char* key;
        QPushButton* UnitPanel::*member;
    } buttons[] = {
        {"Command_StartupCKQ", &UnitPanel::Command_StartupCKQ},
        {"Command_Statusinitialization", &UnitPanel::Command_Statusinitialization},
        {"Command_SenorZero_YL", &UnitPanel::Command_SenorZero_YL},
        {"Command_AddP0", &UnitPanel::Command_AddP0},
        {"Command_SenorZero_WY", &UnitPanel::Command_SenorZero_WY},
        {"Command_TestBegin", &UnitPanel::Command_TestBegin},
    };
    for (const auto& b : buttons)
        if (key == QLatin1String(b.key))
            return p.*(b.member);
    return nullptr;
}

std::array<QPushButton*, 6> allButtons(UnitPanel& p)
{
    return {p.Command_StartupCKQ,   p.Command_Statusinitialization, p.Command_SenorZero_YL,
            p.Command_SenorZero_WY, p.Command_TestBegin,            p.Command_AddP0};
}

// A colour for the active and inactive window; a disabled widget keeps the system grey.
void setInk(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

// clearContents deletes the items, so a cell may have none; a centred one is then made and handed
// to the grid, which owns it from there on. A new item has no ink or font of its own until the
// caller sets them.
QTableWidgetItem* cellAt(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        grid->setItem(row, column, item);
    }
    return item;
}

void setLamp(Lamp* lamp, Ink ink)
{
    if (lamp)
        lamp->setColors(inkColour(ink), inkColour(ink));
}

int twips(int pixels) { return pixels * kTwipsPerPixel; }

void setPane(UnitPanel& p, const QString& text)
{
    if (platform::MenuTool* pane = p.Show_Bar->tool(kPrompt, kStatusPane))
        pane->setCaption(text);
}

} // namespace

// The last three inks are looked up in the application palette at each call, so a later call
// follows a changed theme. GrayText comes from the disabled group.
QColor inkColour(Ink ink)
{
    const QPalette system = QApplication::palette();
    switch (ink) {
    case Ink::Black: return QColor(0, 0, 0);
    case Ink::Red: return QColor(255, 0, 0);
    case Ink::Green: return QColor(0, 255, 0);
    case Ink::Blue: return QColor(0, 0, 255);
    case Ink::RoyalBlue: return QColor(65, 105, 225);
    case Ink::ButtonText: return system.color(QPalette::Active, QPalette::ButtonText);
    case Ink::GrayText: return system.color(QPalette::Disabled, QPalette::Text);
    case Ink::WindowText: return system.color(QPalette::Active, QPalette::Text);
    }
    return QColor(0, 0, 0);
}

UnitPanelRefresh::UnitPanelRefresh(MainForm& form, std::function<bool()> serviceMode)
    : QObject(&form), form_(form), serviceMode_(std::move(serviceMode))
{
    // The panels' design settings before their first refresh (the grid font is the form's).
    for (std::int16_t i = 0; i < 2; ++i) {
        UnitPanel& p = form_.panel(i);
        QTableWidget* grid = p.Show_Grid;
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Some styles set a minimum section size; without 0 here a narrow computed width or height
        // would be widened and the grid would no longer fit.
        grid->horizontalHeader()->setMinimumSectionSize(0);
        grid->verticalHeader()->setMinimumSectionSize(0);
        // With no scroll bars, fitting the rows and columns cannot change the viewport's size and
        // so cannot set off another resize event.
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A four-character state text ("试验结束") fills a value column to its last pixel
        // at the designed width, and more than fills it on a small screen: it is drawn
        // whole on one line, never shortened to "试验…" or wrapped.
        grid->setTextElideMode(Qt::ElideNone);
        grid->setWordWrap(false);
        viewports_[at(i)] = grid->viewport();
        grid->viewport()->installEventFilter(this);
        // Valve lamps are hollow until a status colours them.
        for (Lamp* lamp : p.Shape_Net)
            lamp->setColors(Qt::transparent, inkColour(Ink::Black));
        for (Lamp* lamp : {p.Shape_PQ, p.Shape_GDY, p.Shape_GYBH})
            lamp->setColors(Qt::transparent, inkColour(Ink::Black));
        for (QPushButton* b : allButtons(p))
            b->setEnabled(b == p.Command_StartupCKQ);
        // Shown only once a calibration has two samples to store.
        if (platform::MenuTool* save = p.Show_Bar->tool(kMainMenu, kSave_f0))
            save->setVisible(false);
    }
}

UnitPanelRefresh::~UnitPanelRefresh() = default;

bool UnitPanelRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport has its new size when it hears of it; the grid itself hears first.
    if (event->type() == QEvent::Resize) {
        for (std::int16_t i = 0; i < 2; ++i)
            if (watched == viewports_[at(i)])
                Resize_Grid(i);
    }
    return QObject::eventFilter(watched, event);
}

void UnitPanelRefresh::Show_Status(std::int16_t index, const platform::Bytes& data)
{
    if (!validIndex(index))
        return;
    PollLoop& loop = form_.loop();
    // console:: names the free decoder; without it the call would find this method itself. The
    // decoder gets the current state and samples and returns any new ones in the view, which apply
    // stores.
    apply(index, console::Show_Status(data, loop.Unit_State[at(index)], loop.Cursor_Channel, calib_[at(index)]));
}

void UnitPanelRefresh::Show_LoadStatus(std::int16_t index, const platform::Bytes& data)
{
    if (!validIndex(index))
        return;
    apply(index, console::Show_LoadStatus(data, form_.loop().Unit_State[at(index)]));
}

void UnitPanelRefresh::Show_SensorStatus(std::int16_t index, const platform::Bytes& data)
{
    if (!validIndex(index))
        return;
    apply(index, console::Show_SensorStatus(data));
}

// Writes a decoded view to the panel. An optional part without a value leaves its widget or stored
// value as it was, so a reply changes just what it speaks of. The callers have already checked
// index.
void UnitPanelRefresh::apply(std::int16_t index, const PanelView& view)
{
    PollLoop& loop = form_.loop();
    UnitPanel& p = form_.panel(index);
    QTableWidget* grid = p.Show_Grid;

    if (view.Unit_State)
        loop.Unit_State[at(index)] = *view.Unit_State;
    if (view.Wait_Seconds)
        waitSeconds_ = *view.Wait_Seconds;
    if (view.calib)
        calib_[at(index)] = *view.calib;

    if (view.lamps.net)
        for (std::size_t b = 0; b < p.Shape_Net.size(); ++b)
            setLamp(p.Shape_Net[b], (*view.lamps.net)[b]);
    if (view.lamps.valves) {
        setLamp(p.Shape_PQ, (*view.lamps.valves)[0]);
        setLamp(p.Shape_GDY, (*view.lamps.valves)[1]);
        setLamp(p.Shape_GYBH, (*view.lamps.valves)[2]);
    }
    if (view.labelText)
        p.YL_Label->setText(*view.labelText);
    if (view.labelInk)
        setInk(p.YL_Label, QPalette::WindowText, inkColour(*view.labelInk));

    // The rebuild comes ahead of the cells, as clearContents would wipe values written earlier.
    if (view.rebuildGrid) {
        // Hidden for the rebuild, so that it is drawn once.
        grid->setUpdatesEnabled(false);
        grid->clearContents();
        layoutColumns(index);
        writeChannelNumbers(index, panelActive(loop.Unit_Online[at(index)], loop.Current_Unit == index));
    }
    for (const ValueCellView& cell : view.cells) {
        QTableWidgetItem* item = cellAt(grid, valueCellRow(cell.channel), valueCellColumn(cell.channel));
        item->setText(cell.text);
        if (cell.ink)
            item->setForeground(inkColour(*cell.ink));
    }
    // Comes after the rebuild, because writeChannelNumbers moves the current cell as it goes.
    if (view.currentChannel)
        grid->setCurrentCell(valueCellRow(*view.currentChannel), valueCellColumn(*view.currentChannel));
    if (view.rebuildGrid)
        grid->setUpdatesEnabled(true);

    if (view.setParameterEnabled)
        if (platform::MenuTool* tool = form_.Main_Bar().tool(mainbar::ToolBand, mainbar::Set_Parameter))
            tool->setEnabled(*view.setParameterEnabled);
    if (view.showSave_f0)
        if (platform::MenuTool* save = p.Show_Bar->tool(kMainMenu, kSave_f0))
            save->setVisible(true);
    if (view.pane)
        setPane(p, *view.pane);
    p.Show_Bar->recalcLayout();
}

// Shares the viewport's width among the columns in twips, then converts to pixels for Qt. Row 0
// holds the headings as ordinary cells, so they are written again here after clearContents has
// removed them.
void UnitPanelRefresh::layoutColumns(std::int16_t index)
{
    QTableWidget* grid = form_.panel(index).Show_Grid;
    const std::vector<int> spans = initGridColumns(twips(grid->viewport()->width()), grid->columnCount());
    const std::vector<int> widths = twipsToPixels(spans);
    for (int c = 0; c < grid->columnCount(); ++c) {
        grid->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
        if (grid->rowCount() > 0)
            cellAt(grid, 0, c)->setText(gridHeader(c));
    }
}

// Number cells are the even columns from row 1 down; the odd columns are left alone. The current
// cell follows the loop and ends on the last number cell of the bottom row, until apply moves it
// to a channel.
void UnitPanelRefresh::writeChannelNumbers(std::int16_t index, bool active)
{
    QTableWidget* grid = form_.panel(index).Show_Grid;
    const QColor ink = inkColour(active ? Ink::RoyalBlue : Ink::GrayText);
    QFont bold = grid->font();
    bold.setBold(true);
    for (int r = 1; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); c += 2) {
            QTableWidgetItem* item = cellAt(grid, r, c);
            item->setText(QString::number(channelOfNumberCell(r, c)));
            item->setForeground(ink);
            item->setFont(bold);
            grid->setCurrentCell(r, c);
        }
    }
}

// The channel numbers are blue only for a unit that is both current and online, but the pane's
// text goes by current alone. Values shown before are lost with clearContents.
void UnitPanelRefresh::Init_Grid(std::int16_t index)
{
    if (!validIndex(index))
        return;
    const PollLoop& loop = form_.loop();
    UnitPanel& p = form_.panel(index);
    const bool current = loop.Current_Unit == index;
    p.Show_Grid->clearContents();
    layoutColumns(index);
    writeChannelNumbers(index, current && loop.Unit_Online[at(index)]);
    setPane(p, current ? QStringLiteral("状态：等待启动采集器") : QStringLiteral("状态："));
}

void UnitPanelRefresh::Resize_Grid(std::int16_t index)
{
    if (!validIndex(index))
        return;
    QTableWidget* grid = form_.panel(index).Show_Grid;
    // The two loops below index the size lists by the fixed row and column counts, so a grid not
    // built to that shape is skipped.
    if (grid->rowCount() != kGridRows || grid->columnCount() != kGridColumns)
        return;
    // Width of the heading text plus 120 twips of room: at 15 twips to the pixel, a text 30 pixels
    // wide would give 30 × 15 + 120 = 570.
    const int numberColumn = twips(QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("通道"))) + 120;
    const GridSizes sizes =
        resizeGrid(twips(grid->viewport()->width()), twips(grid->viewport()->height()), numberColumn);
    const std::vector<int> rows = twipsToPixels({sizes.rows.begin(), sizes.rows.end()});
    const std::vector<int> columns = twipsToPixels({sizes.columns.begin(), sizes.columns.end()});
    for (int r = 0; r < kGridRows; ++r)
        grid->setRowHeight(r, rows[static_cast<std::size_t>(r)]);
    for (int c = 0; c < kGridColumns; ++c)
        grid->setColumnWidth(c, columns[static_cast<std::size_t>(c)]);
}

void UnitPanelRefresh::Refresh_Command(std::int16_t index)
{
    if (!validIndex(index))
        return;
    const PollLoop& loop = form_.loop();
    UnitPanel& p = form_.panel(index);
    // serviceMode_ may be empty, and calling an empty std::function throws, so it is tested first;
    // no function counts as service mode off.
    const CommandDecision decision =
        decideCommands(loop.Unit_State[at(index)], loop.Unit_Online[at(index)], loop.Current_Unit == index,
                       serviceMode_ && serviceMode_());
    for (const CommandSetting& setting : decision.settings) {
        const QString key = QString::fromLatin1(setting.command.key);
        // An empty band name marks a push button of the panel; otherwise the key names a tool in
        // that band of Show_Bar. A key that is not found is skipped.
        if (*setting.command.band == '\0') {
            if (QPushButton* b = button(p, key))
                b->setEnabled(setting.enabled);
        } else if (platform::MenuTool* tool = p.Show_Bar->tool(QString::fromLatin1(setting.command.band), key)) {
            tool->setEnabled(setting.enabled);
        }
    }
    if (decision.valveControlVisible)
        if (platform::MenuTool* valve = p.Show_Bar->tool(kMainMenu, kValveControl))
            valve->setVisible(*decision.valveControlVisible);
    // No value means the lamp keeps its last form. The flag is stored because showRunLamp reads
    // it, also when called apart from this method.
    if (decision.runLampSolid) {
        runSolid_[at(index)] = *decision.runLampSolid;
        showRunLamp(index);
    }
    p.Show_Bar->recalcLayout();
}

// Greying turns off all six buttons and the tools of both bands, but activating turns on just two
// buttons and one menu tool. The rest depend on the unit's state and are left for Refresh_Command,
// so run that after this.
void UnitPanelRefresh::Refresh_Panel(std::int16_t index)
{
    if (!validIndex(index))
        return;
    const PollLoop& loop = form_.loop();
    UnitPanel& p = form_.panel(index);
    platform::MenuBand* menu = p.Show_Bar->band(kMainMenu);
    platform::MenuBand* prompt = p.Show_Bar->band(kPrompt);
    const bool active = panelActive(loop.Unit_Online[at(index)], loop.Current_Unit == index);

    setInk(p.Show_Grid, QPalette::Text, inkColour(active ? Ink::WindowText : Ink::GrayText));
    if (active) {
        p.Show_Grid->setEnabled(true);
        p.Show_Label->setEnabled(true);
        p.YL_Label->setEnabled(true);
        if (platform::MenuTool* tool = menu ? menu->tool(kMenuCommand) : nullptr)
            tool->setEnabled(true);
        for (int t = 0; prompt && t < prompt->toolCount(); ++t)
            prompt->toolAt(t)->setEnabled(true);
        p.Command_StartupCKQ->setEnabled(true);
        p.Command_Statusinitialization->setEnabled(true);
        p.Show_Frame->setEnabled(true);
        return;
    }
    p.Show_Frame->setEnabled(false);
    for (QPushButton* b : allButtons(p))
        b->setEnabled(false);
    p.Show_Grid->setEnabled(false);
    p.Show_Label->setEnabled(false);
    p.YL_Label->setEnabled(false);
    for (int t = 0; menu && t < menu->toolCount(); ++t)
        menu->toolAt(t)->setEnabled(false);
    for (int t = 0; prompt && t < prompt->toolCount(); ++t)
        prompt->toolAt(t)->setEnabled(false);
}

void UnitPanelRefresh::refreshUnit(std::int16_t index)
{
    // Refresh_Command goes last: Refresh_Panel switches buttons by online and current alone, and
    // the unit's state must have the final say.
    Refresh_Panel(index);
    Init_Grid(index);
    Refresh_Command(index);
}

void UnitPanelRefresh::showRunLamp(std::int16_t index)
{
    if (!validIndex(index))
        return;
    // The colour belongs to the poll loop and the solid flag to the last Refresh_Command. A hollow
    // lamp keeps the colour as its outline.
    const QColor colour = form_.loop().Shape_Run[at(index)];
    form_.panel(index).Shape_Run->setColors(runSolid_[at(index)] ? colour : QColor(Qt::transparent), colour);
}

bool UnitPanelRefresh::runLampSolid(std::int16_t index) const
{
    return validIndex(index) && runSolid_[at(index)];
}

const CalibSamples& UnitPanelRefresh::calib(std::int16_t index) const
{
    // Static, so that the reference returned for a bad index stays valid after the call.
    static const CalibSamples none;
    return validIndex(index) ? calib_[at(index)] : none;
}

void UnitPanelRefresh::startCalibration(std::int16_t index)
{
    if (validIndex(index))
        calib_[at(index)].start();
}

// Ends the sampling, then hides the tool that apply had shown and closes its gap in the bar.
void UnitPanelRefresh::finishCalibration(std::int16_t index)
{
    if (!validIndex(index))
        return;
    calib_[at(index)].finish();
    UnitPanel& p = form_.panel(index);
    if (platform::MenuTool* save = p.Show_Bar->tool(kMainMenu, kSave_f0))
        save->setVisible(false);
    p.Show_Bar->recalcLayout();
}

} // namespace console
