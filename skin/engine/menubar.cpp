#include "skin/engine/menubar.h"

#include <QMenuBar>

namespace vornform {

MenuBar::MenuBar() = default;

MenuBar::~MenuBar()
{
    detach();
}

void MenuBar::attach(quint32 hWnd, int menuStyle)
{
    detach();
    hWnd_ = hWnd;
    menuStyle_ = menuStyle;
}

void MenuBar::detach()
{
    hWnd_ = 0;
    menu_ = nullptr;
}

void MenuBar::setMenuColors(quint32 active, quint32 over, quint32 inactive, quint32 background)
{
    colors_[0] = active;
    colors_[1] = over;
    colors_[2] = inactive;
    colors_[3] = background;
}

void MenuBar::render(const QFont&, QPainter&, int, int, int, int, int)
{
    // The titles of the band are not drawn yet: the band keeps the caption strip's own
    // menu-band art, and the host's menus stay reachable through their shortcuts.
}

void MenuBar::preparePopupMenu(qint64) {}

void MenuBar::restoreMenus() {}

bool MenuBar::openByAccessKey(int)
{
    return false;
}

} // namespace vornform
