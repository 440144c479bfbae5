#pragma once
// VornForm: the form-skin control. Hidden on its host form, it gives the form one of
// the built-in skins or a skin of two picture files through the caption painter,
// remembers the last skin in the per-user settings store, hands its menu style to the
// skinned controls on the form, and offers window services: kept on top, round
// corners, a mini size and a tray icon.
#include "platform/minimumhold.h"
#include "skin/controls/vorntray.h"
#include "skin/engine/controlbase.h"
#include "skin/engine/neocaption.h"

#include <QImage>
#include <QSize>
#include <array>
#include <memory>

namespace vornform {

// The per-user settings store: application "VornForm", section "Skin", value "Idx"
// (its name compared without case), in ~/.config/VornForm/VornForm.ini.
namespace skinstore {
// The stored text, or `fallback` when there is none.
QString read(const QString& fallback);
// Writes the value; raises error 75 when the store cannot be written.
void write(const QString& text);
} // namespace skinstore

class VornForm : public ControlBase {
    Q_OBJECT
public:
    // The type library's help string of a member; empty where it has none.
    static QString helpText(qint32 dispid);
    explicit VornForm(QWidget* parent = nullptr);
    ~VornForm() override;

    void initNew() override;
    QVariantMap writeProperties() const override;

    // The members as the dispatch calls them; each raises VbError for a failure.
    void loadSkin(qint16& idx);
    void skinFormFile(const QString& mainPicFileName, const QString& borderPicName);
    void closeSkin();
    void miniSize(bool setMiniSize);
    void setWindowOnTop(bool setOnTop);
    void doRndForm();
    void addToTry(QMenu* menu, const QString& toolTip);
    void unloadTryIcon();
    void autoSkinControl();

    qint16 mnuStyleIdx() const { return mnuStyleIdx_; }
    NeoCaption& caption() { return caption_; }
    TrayIcon& tray() { return tray_; }
    const QImage& captionPicture() const { return pc_; }
    const QImage& borderPicture() const { return pb_; }
    // The region arguments of the last DoRndForm: 0, 0, w + 1, h + 1, 3, 3.
    std::array<int, 6> roundRegion() const { return rndRegion_; }
    // The host form: its size in twips, as the members read and set it.
    QWidget* hostForm() const;
    QSize hostTwips() const;

protected:
    void readBag(const QVariantMap& bag) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void registerMembers();
    QWidget* requireHost() const;
    void selectSkin(qint16& idx);
    void applySkin(int skin);
    void setHostTwips(int width, int height);

    qint16 mnuStyleIdx_ = 0;
    qint32 tmpColor_ = 0;
    qint32 rememberedWidth_ = 0, rememberedHeight_ = 0;
    // While mini: the hold that keeps the host's layout from setting the window's
    // minimum, and the minimum the host set itself (0 on an axis its layout keeps, so
    // that the layout keeps it again), given back by False.
    std::unique_ptr<platform::MinimumSizeHold> miniHold_;
    QSize rememberedMinimum_;
    QImage pc_, pb_, icon_;
    NeoCaption caption_;
    TrayIcon tray_;
    std::array<int, 6> rndRegion_{};
    QVariant extentX_, extentY_;
};

} // namespace vornform
