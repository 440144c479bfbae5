#pragma once
// The band TD_Deal of the parameter window: the channel range "从" [Text_TDBegin]
// "通道到" [Text_TDEnd] "通道" and the batch buttons. The frame shows the band with the
// pages that use it and shows only the buttons the page names; the pages wire the
// buttons of their arrays. The range boxes take digits only and are held to 1..64 when
// left; typing into them changes no parameter.
#include "editor/batchedits.h"

#include <QStringList>
#include <QWidget>

#include <map>
#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;

namespace platform {
class Prompter;
}

namespace editor {

class FieldFamily;
class ParamFrame;

class BatchBand : public QWidget {
public:
    explicit BatchBand(QWidget* parent = nullptr);

    // The button of a key of batchButtonKeys(), or null.
    QWidget* button(const QString& key) const;
    // Shows exactly these buttons.
    void showButtons(const QStringList& keys);
    // Wires the range boxes' handlers (focus, keys, the limits on leaving).
    void wireRange(ParamFrame& frame, platform::Prompter& prompter);
    // The range preparation on the two boxes for a unit of `total` channels: the boxes
    // corrected silently; nothing when the unit has no channels.
    std::optional<batch::Range> prepareRange(int total);

    QLineEdit* Text_TDBegin = nullptr;
    QLineEdit* Text_TDEnd = nullptr;
    QPushButton* Command_SameGCMC = nullptr;
    QPushButton* Command_SameGCBH = nullptr;
    QPushButton* Command_SameTYBH = nullptr;
    QRadioButton* Option_CG = nullptr;
    QRadioButton* Option_HT = nullptr;
    QPushButton* Command_SameTDTZ = nullptr;
    QPushButton* Command_Direction = nullptr;
    QCheckBox* Check_Direction = nullptr;

private:
    std::map<QString, QWidget*> buttons_;
    FieldFamily* range_ = nullptr;
};

} // namespace editor
