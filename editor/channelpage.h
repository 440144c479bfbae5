#pragma once
// What the two channel pages share (identity and features): the window's state and
// frame, the console's view of the units, their panel, and the run of a batch button of
// the band over the page's arrays. Both store each edit at once; neither has a store.
#include "editor/batchedits.h"
#include "editor/parampage.h"

#include <QObject>

#include <functional>

class QLabel;

namespace editor {

class ChannelPage : public QObject, public ParamPage {
public:
    QWidget* panel() override { return panel_; }

protected:
    ChannelPage(PageContext& context, const char* panelName);

    // Gives a channel caption ("第k通道") the room of the longest one before the page is
    // filled: the page asks for the same size whatever it shows.
    static void reserveCaption(QLabel* label);
    // The unit's channels as the console identified them last (0: not since start-up).
    int channelTotal() const;
    // A batch button: the range prepared (nothing at all for a unit without channels),
    // the record changed, the page refilled as its scroll bar does, the edit counted.
    void runBatch(const std::function<void(const batch::Range&)>& apply, const std::function<void()>& refill);

    params::ParamWindowState& state_;
    ParamFrame& frame_;
    const EditorConsole& console_;
    BatchBand* band_;
    QWidget* panel_;
};

} // namespace editor
