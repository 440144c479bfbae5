#pragma once
// The read-only views of a unit's replies: Form_NextTime (time to each channel's next
// reading, code 29) and Form_PlusPressure (the loads applied so far, code 30), and the
// door through which the reply handling shows them and the loess-criterion dialog
// (code 35). The rows and sizes are worked out by plain functions; the windows only
// show them.
#include "console/loess.h"
#include "console/operatorconsole.h"
#include "platform/bytes.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTableWidget;

namespace console {

constexpr std::size_t kNextTimeReplyBytes = 192;
constexpr std::size_t kLoadsReplyBytes = 267;
constexpr int kStages = 24;

// Sizes in twips (15 to a pixel).
struct NextTimeLayout {
    int rows = 1;
    int column0 = 1300;
    int column1 = 0;
    int gridWidth = 3735;
    int gridHeight = 0;
    int windowHeight = 0;
    bool scrollBar = false;
};
NextTimeLayout nextTimeLayout(int channels);

struct LoadsLayout {
    int rows = kStages + 1;
    std::array<int, 3> columns{1200, 1500, 4335 - 2700};
    int gridWidth = 4335;
    int gridHeight = 8295;
    int windowHeight = 8295 + 495;
};

// The rows below the header: "第k通道" and the time to the next reading; nothing when the
// reply is too short for the channels in use.
std::optional<std::vector<std::array<QString, 2>>> nextTimeRows(const platform::Bytes& data, int channels);
// The 24 stage rows: "第i级", the load in kPa and the time it was applied; nothing when the
// reply is short.
std::optional<std::vector<std::array<QString, 3>>> loadRows(const platform::Bytes& data);

class Form_NextTime : public QDialog {
public:
    explicit Form_NextTime(QWidget* parent = nullptr);
    // False (grid unchanged) when the reply is short.
    bool Refresh_Grid(int channels, const platform::Bytes& data);
    QTableWidget* ShowGrid = nullptr;
};

class Form_PlusPressure : public QDialog {
public:
    explicit Form_PlusPressure(QWidget* parent = nullptr);
    bool Refresh_Grid(const platform::Bytes& data);
    QTableWidget* ShowGrid = nullptr;
};

// Shows a window: modally (the views) or without blocking (the loess dialog). Tests give
// their own, so that no modal loop runs.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual void showModal(QDialog& window) = 0;
    virtual void showModeless(QDialog& window) = 0;
};

// exec() with the poll timer (when given) suspended; show() and raise().
class QtViewHost : public ViewHost {
public:
    explicit QtViewHost(platform::Ticker* pollTimer = nullptr) : pollTimer_(pollTimer) {}
    void showModal(QDialog& window) override;
    void showModeless(QDialog& window) override;

private:
    platform::Ticker* pollTimer_;
};

// What the reply handling calls with the reply data of codes 29, 30 and 35.
class ReplyViews {
public:
    ReplyViews(OperatorConsole& console, ViewHost& host, QWidget* owner = nullptr);
    ~ReplyViews();

    // Fills Form_NextTime with the reply of unit `index` and shows it modally.
    void showNextTime(std::int16_t index, const platform::Bytes& data);
    // Fills Form_PlusPressure and shows it modally.
    void showPlusPressure(std::int16_t index, const platform::Bytes& data);
    // Refreshes the loess-criterion dialog and shows it, without blocking, when it is not
    // visible. Only for a unit whose loess query is set (the reply handling checks it).
    void showLoessCriterion(std::int16_t index, const platform::Bytes& data);

    Form_NextTime* nextTimeWindow() const { return nextTime_.get(); }
    Form_PlusPressure* loadsWindow() const { return loads_.get(); }
    Form_HT* loessDialog() const { return loess_.get(); }

private:
    void tellShort(std::int16_t index);

    OperatorConsole& console_;
    ViewHost& host_;
    QWidget* owner_;
    std::unique_ptr<Form_NextTime> nextTime_;
    std::unique_ptr<Form_PlusPressure> loads_;
    std::unique_ptr<Form_HT> loess_;
};

} // namespace console
