#pragma once
// VornToolTip: invisible at run time; ShowTip, called while the pointer is over the
// target widget, shows the thread's balloon next to the pointer 300 ms later, until the
// pointer leaves the target. At design time a 32 x 32 picture of fixed size.
#include "skin/engine/controlbase.h"

#include <QFont>

namespace vornform {

class VornToolTip : public ControlBase {
    Q_OBJECT
public:
    // The type library's help string of a member; empty where it has none.
    static QString helpText(qint32 dispid);
    // The icons of IconMode.
    enum IconMode : qint32 { ExclamationIcon = 0, QuestionIcon = 1, InformationIcon = 2, CriticalIcon = 3 };

    explicit VornToolTip(QWidget* parent = nullptr);

    void initNew() override;
    QVariantMap writeProperties() const override;
    void setAmbient(const Ambient& ambient) override;
    void setVisible(bool visible) override;

    // The member ShowTip: raises 340 for an icon outside IconMode and loads nothing.
    void showTip();
    quint32 boundHandle() const { return ctrlHwnd_; }

protected:
    void readBag(const QVariantMap& bag) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void registerMembers();
    void applyMode();

    quint32 backColor_ = kDefaultBackColor;
    QFont font_;
    quint32 frameColor_ = 0;
    QString tipText_ = QStringLiteral("This is the tip!");
    QString titleText_ = QStringLiteral("Title");
    qint32 icon_ = InformationIcon;
    quint32 ctrlHwnd_ = 0;
    quint32 titleColor_ = 0;
    quint32 tipColor_ = 0;

    static constexpr quint32 kDefaultBackColor = 0x9BFFFFu;
};

} // namespace vornform
