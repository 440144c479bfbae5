#pragma once
// The loess-criterion dialog Form_HT: a unit's judgement of the loess soaking (by the
// operator or by the unit against a deformation threshold), refreshed from every reply to
// code 35 while it is open, with buttons to switch the mode and to send a new threshold.
// LoessCriterion holds the decisions; Form_HT only shows and forwards.
#include "console/operatorconsole.h"
#include "platform/bytes.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace console {

constexpr std::size_t kLoessReplyBytes = 3;

class LoessCriterion {
public:
    explicit LoessCriterion(OperatorConsole& console) : console_(console) {}

    // Takes the reply of unit `index`: the caption always, the mode and threshold when
    // the reply is whole and its mode is 0 or 1 (else the text stays as it was).
    void refreshData(std::int16_t index, const platform::Bytes& data);

    std::int16_t unit() const { return unit_; }
    const QString& caption() const { return caption_; }
    const QString& labelText() const { return label_; }

    // The buttons. Each is refused with a message when the dialog's unit is not the
    // current unit. True when a command was queued.
    bool setAuto();
    bool setManual();
    // The threshold typed in mm; sent in 0.001 mm, 1 to 9999 after rounding.
    bool changeBXZ(const QString& text);
    // The dialog closes: the unit's loess query ends.
    void closed();

private:
    bool current();
    bool setMode(const QString& mode, std::int32_t code);

    OperatorConsole& console_;
    std::int16_t unit_ = 0;
    QString caption_;
    QString label_;
};

class Form_HT : public QDialog {
public:
    explicit Form_HT(OperatorConsole& console, QWidget* parent = nullptr);

    void refreshData(std::int16_t index, const platform::Bytes& data);
    LoessCriterion& logic() { return logic_; }

    QLabel* Label_Data = nullptr;
    QLineEdit* Text_BXZ = nullptr;
    QPushButton* Command_SetAuto = nullptr;
    QPushButton* Command_SetManual = nullptr;
    QPushButton* Command_ChangeBXZ = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    LoessCriterion logic_;
};

} // namespace console
