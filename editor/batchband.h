#pragma once
// The band TD_Deal of the parameter window: the channel range "从" [Text_TDBegin]
// "通道到" [Text_TDEnd] "通道" and the batch buttons. The frame shows the band with the
// pages that use it and shows only the buttons the page names; what the buttons do is
// the batch edits' own.
#include <QStringList>
#include <QWidget>

#include <map>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;

namespace editor {

class BatchBand : public QWidget {
public:
    explicit BatchBand(QWidget* parent = nullptr);

    // The button of a key of batchButtonKeys(), or null.
    QWidget* button(const QString& key) const;
    // Shows exactly these buttons.
    void showButtons(const QStringList& keys);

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
};

} // namespace editor
