/*
 * Sets up the panel and shared handles of a channel page and runs batch edits in a fixed order:
 * range, change, refill, edit count.
 */
#include "editor/channelpage.h"

#include "editor/batchband.h"
#include "editor/paramframe.h"

#include <QLabel>
#include <QWidget>

namespace editor {

ChannelPage::ChannelPage(PageContext& context, const char* panelName)
    : state_(context.state), frame_(context.frame), console_(context.console), band_(context.batchBand),
      panel_(new QWidget(context.panelParent))
{
    panel_->setObjectName(QString::fromUtf8(panelName));
}

void ChannelPage::reserveCaption(QLabel* label)
{
    label->setText(QStringLiteral("第64通道"));
    // The minimum size outlasts clear(), so the empty label keeps its room.
    label->setMinimumSize(label->sizeHint());
    label->clear();
}

int ChannelPage::channelTotal() const
{
    return console_.Channel_Total(state_.Tai_Index);
}

void ChannelPage::runBatch(const std::function<void(const batch::Range&)>& apply, const std::function<void()>& refill)
{
    const std::optional<batch::Range> range = band_->prepareRange(channelTotal());
    // Without a range nothing changes, so refill and edit count are skipped too.
    if (!range)
        return;
    apply(*range);
    refill();
    frame_.operatorEdited();
}

} // namespace editor
