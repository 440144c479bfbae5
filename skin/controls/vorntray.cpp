#include "skin/controls/vorntray.h"

#include "skin/engine/enginestate.h"
#include "skin/engine/menubar.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace vornform {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon()
{
    removeTrayIcon();
}

void TrayIcon::addTrayIcon(QWidget* form, QMenu* menu)
{
    form_ = form;
    menu_ = menu;
    record_.uID = 0;
    record_.hWnd = form ? EngineState::instance().handles().handleOf(form) : 0;
    record_.cbSize = 88;
    record_.uCallbackMessage = 2025;
    record_.uFlags = 3;
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    }
    icon_->setIcon(form ? form->windowIcon() : QIcon());
    // Where the desktop has no tray, nothing shows and nothing fails.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon_->show();
}

void TrayIcon::setTrayTip(const QString& text)
{
    QByteArray tip = text.left(64).toLocal8Bit().left(64);
    tip.append(QByteArray(64 - tip.size(), ' '));
    record_.szTip = tip;
    record_.uFlags = 4;
    if (icon_)
        icon_->setToolTip(text.left(64));
}

void TrayIcon::removeTrayIcon()
{
    if (!icon_)
        return;
    record_.uFlags = 0;
    icon_->hide();
    icon_.reset();
    route_.reset();
    form_ = nullptr;
    menu_ = nullptr;
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        if (form_ && form_->isVisible() && form_->isEnabled()) {
            form_->activateWindow();
            form_->setFocus();
        }
    } else if (reason == QSystemTrayIcon::Context) {
        if (menu_) {
            opened_ = menu_;
            // A popup menu of the host form: tracked for it, so that a skinned form gives
            // it the skin's items and access keys. The form's own menus are tracked
            // already while it is skinned.
            bool formsOwn = false;
            for (QObject* o = menu_->parent(); o && !formsOwn; o = o->parent())
                formsOwn = o == form_;
            if (!formsOwn && form_ && (!route_ || route_->menu() != menu_))
                route_ = std::make_unique<PopupRoute>(form_, menu_, true);
            menu_->popup(EngineState::instance().probe().cursorPos());
        }
    }
}

} // namespace vornform
