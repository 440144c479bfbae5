#include "skin/controls/vorntray.h"

#include "platform/codepage.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/menubar.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace vornform {

namespace {

// What the tray shows of the record's tip: its text without the blanks that fill it.
QString shownTip(const QByteArray& field)
{
    qsizetype end = field.size();
    while (end > 0 && field[end - 1] == ' ')
        --end;
    return platform::fromCp936(field.left(end));
}

} // namespace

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
    const QIcon formIcon = form ? form->windowIcon() : QIcon();
    record_.hIcon = EngineState::instance().handles().handleOfIcon(formIcon);
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    }
    icon_->setIcon(formIcon);
    // Where the desktop has no tray, nothing shows and nothing fails.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon_->show();
}

void TrayIcon::setTrayTip(const QString& text)
{
    // The tip field holds 64 bytes of the system's ANSI code page: a character that
    // does not fit whole is left out.
    record_.szTip = platform::toCp936Fixed(text, 64);
    record_.uFlags = 4;
    if (icon_)
        icon_->setToolTip(shownTip(record_.szTip));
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
