#pragma once
// The refresh side of the two unit panels of the main window: the status replies
// decoded into a panel (console/status.h), the grid laid out and fitted
// (console/gridlayout.h), the commands enabled by the unit's state
// (console/menustate.h), and a panel made active or greyed. It holds what the panels
// keep between replies: each unit's zero calibration samples, Wait_Seconds and whether
// each run lamp is drawn solid.
//
// Wiring: build it once the MainForm stands; ConsoleParts::refreshUnit calls
// refreshUnit(index); the reply handling calls Show_Status / Show_LoadStatus /
// Show_SensorStatus and Refresh_Command, and startCalibration when a unit accepts the
// sensor zero calibration; Save_f0 reads calib(index) and ends with
// finishCalibration(index); the poll loop's lamp hook calls showRunLamp.
#include "console/calib.h"
#include "console/status.h"
#include "platform/bytes.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace console {

class MainForm;

// The colour of an Ink on this platform.
QColor inkColour(Ink ink);

class UnitPanelRefresh : public QObject {
public:
    // `serviceMode`: the console's Service_Mode (off when not given).
    explicit UnitPanelRefresh(MainForm& form, std::function<bool()> serviceMode = {});
    ~UnitPanelRefresh() override;

    // The replies to codes 27, 28 and 34 of unit `index`.
    void Show_Status(std::int16_t index, const platform::Bytes& data);
    void Show_LoadStatus(std::int16_t index, const platform::Bytes& data);
    void Show_SensorStatus(std::int16_t index, const platform::Bytes& data);

    // The commands of the panel by its unit's state, online status, current unit and
    // service mode; the run lamp hollow or solid.
    void Refresh_Command(std::int16_t index);
    // The panel active (its unit online and current) or greyed as a whole.
    void Refresh_Panel(std::int16_t index);
    // Clears the grid, lays it out for its width and writes the channel numbers.
    void Init_Grid(std::int16_t index);
    // Fits rows and columns to the grid's size (also done whenever a grid is resized).
    void Resize_Grid(std::int16_t index);
    // Refresh_Panel, Init_Grid and Refresh_Command: the panel after probing or a unit
    // switch (ConsoleParts::refreshUnit).
    void refreshUnit(std::int16_t index);

    // The run lamp in the poll loop's colour, solid or hollow as the last refresh decided.
    void showRunLamp(std::int16_t index);
    bool runLampSolid(std::int16_t index) const;

    // Seconds the unit asked the operator to wait in its last load status in state 28.
    std::int32_t Wait_Seconds() const { return waitSeconds_; }

    // The unit's zero calibration samples.
    const CalibSamples& calib(std::int16_t index) const;
    // The unit accepted the calibration (code 18): sampling starts afresh.
    void startCalibration(std::int16_t index);
    // The results were stored or given up: sampling stops, "保存零点校正结果" is hidden.
    void finishCalibration(std::int16_t index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(std::int16_t index, const PanelView& view);
    void layoutColumns(std::int16_t index);
    void writeChannelNumbers(std::int16_t index, bool active);

    MainForm& form_;
    std::function<bool()> serviceMode_;
    std::array<CalibSamples, 2> calib_{};
    std::array<bool, 2> runSolid_{};
    std::int32_t waitSeconds_ = 0;
    std::array<QPointer<QWidget>, 2> viewports_{};
};

} // namespace console
