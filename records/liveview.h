#pragma once
// The live channel view Form_ShowData: one channel of a running test as its unit
// returns it for code 32, with the stage grid, the h-p curve, and the readings and t90
// curve of the chosen stage. The console calls ShowData with every such reply and shows
// the window modeless; the window's buttons ask the console for another channel through
// LiveChannelRequests. The decoding and the snapshot are records/livechannel.h.
#include "platform/bytes.h"
#include "platform/prompter.h"
#include "records/livechannel.h"

#include <QDateTime>
#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace records {

// What the view asks of the console.
class LiveChannelRequests {
public:
    virtual ~LiveChannelRequests() = default;
    // The channels the buttons step through: the unit's channels in use, at most its
    // channel count.
    virtual int channelsInUse(std::int16_t unit) const = 0;
    // Queues code 32 for `channel` of `unit`; false when the console refused it (after
    // its own message).
    virtual bool requestChannel(std::int16_t unit, int channel) = 0;
};

// The channel "下一通道" and "上一通道" ask for from channel c of a unit with N channels
// in use: 1 after N (or beyond it), N before 1 (or beyond it); nothing when N is 0.
std::optional<int> nextChannel(int c, int N);
std::optional<int> previousChannel(int c, int N);

class Form_ShowData : public QDialog {
public:
    Form_ShowData(LiveChannelRequests& requests, platform::Prompter& prompter, QWidget* parent = nullptr);
    ~Form_ShowData() override;

    // Shows reply `data` of unit Index for channel TDNO. The snapshot is read when none
    // has been read yet, when the unit differs from the one it was read for, or when
    // that unit's send copy changed since; a failed read says so in one box.
    void ShowData(std::int16_t Index, std::uint8_t TDNO, const platform::Bytes& data);
    // The reading display of row r of the stage grid (r - 1 = the stage).
    void Grid_Step_Click(int row);

    std::int16_t Shown_Unit() const { return shownUnit_; }
    std::uint8_t Shown_Channel() const { return shownChannel_; }
    const std::vector<LiveStage>& Stage_List() const { return stages_; }

    QLabel* Label_GCMC = nullptr;
    QLabel* Label_GCBH = nullptr;
    QLabel* Label_BCSJ = nullptr;
    QLabel* Label_TYBH = nullptr;
    QPushButton* Command_prev = nullptr;
    QPushButton* Command_refresh = nullptr;
    QPushButton* Command_next = nullptr;
    QLabel* Picture_GJ = nullptr;
    QLabel* Picture_t90 = nullptr;
    QTableWidget* Grid_Step = nullptr;
    QTableWidget* Grid_Data = nullptr;

    // The pictures as last drawn (or cleared).
    const PlotPicture& hpPicture() const { return hpPicture_; }
    const PlotPicture& t90Picture() const { return t90Picture_; }

private:
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(std::int16_t unit);
    void readSnapshot(std::int16_t unit);
    void ask(std::optional<int> channel);

    LiveChannelRequests& requests_;
    platform::Prompter& prompter_;
    std::int16_t shownUnit_ = 0;
    std::uint8_t shownChannel_ = 0;
    LiveSnapshot snapshot_;
    bool snapshotRead_ = false;
    std::int16_t snapshotUnit_ = -1;
    FileStamp snapshotStamp_;
    std::vector<LiveStage> stages_;
    PlotPicture hpPicture_;
    PlotPicture t90Picture_;
};

} // namespace records
