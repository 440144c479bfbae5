#pragma once
// The menu band inside the skinned caption: the host's menu bar (hMenu) drawn as a strip
// of titles by render(), its popups prepared and restored around the menu loop, and Alt
// plus an access key. The caption painter drives it through this interface.
#include <QFont>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <memory>

class QPainter;

namespace vornform {

class MenuBar : public QObject {
    Q_OBJECT
public:
    MenuBar();
    ~MenuBar() override;

    void attach(quint32 hWnd, int menuStyle);
    void detach();
    // The font object itself: later changes of its attributes reach the bar.
    void setMenuFont(std::shared_ptr<QFont> font) { menuFont_ = std::move(font); }
    void setMenuColors(quint32 active, quint32 over, quint32 inactive, quint32 background);
    void setCaptionHeight(int height) { captionHeight_ = height; }

    QMenuBar* hMenu() const { return menu_.data(); }
    void setHMenu(QMenuBar* menu) { menu_ = menu; }
    int menuStyle() const { return menuStyle_; }

    // Draws the title strip, `width` x `height` pixels at (left, top) of `dc`. A bar
    // without a menu, or a menu without titles, draws nothing.
    void render(const QFont& font, QPainter& dc, int left, int top, int width, int height, int yOffset);
    void preparePopupMenu(qint64 popup);
    void restoreMenus();
    // True when a menu title took the access key.
    bool openByAccessKey(int vKey);

private:
    quint32 hWnd_ = 0;
    int menuStyle_ = 0;
    QPointer<QMenuBar> menu_;
    std::shared_ptr<QFont> menuFont_;
    quint32 colors_[4] = {0, 0, 0x808080, 0xFFFFFF};
    int captionHeight_ = 0;
};

} // namespace vornform
