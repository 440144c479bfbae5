#pragma once
// The tray icon of a host form: the host's window icon in the desktop's tray with a tip.
// A left click activates and focuses the host (when it is visible and enabled), a right
// click opens the host's menu at the pointer. The notify record that drives it is kept
// as data. Nothing is installed on the host window, so nothing is chained.
#include <QByteArray>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

#include <QMenu>
class QWidget;

namespace vornform {

class PopupRoute;

struct NotifyRecord {
    quint32 cbSize = 88;
    quint32 hWnd = 0;
    quint32 uID = 0;
    quint32 uFlags = 0;             // 3 add, 4 tip, 0 delete
    quint32 uCallbackMessage = 2025;
    quint32 hIcon = 0;              // the host's icon in the engine's handle table; 0 for none
    QByteArray szTip;               // 64 bytes of CP936, filled with blanks
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon();
    ~TrayIcon() override;

    // A second call replaces icon, menu and tip.
    void addTrayIcon(QWidget* form, QMenu* menu);
    void setTrayTip(const QString& text);
    // Does nothing when no icon was added.
    void removeTrayIcon();

    const NotifyRecord& record() const { return record_; }
    bool present() const { return icon_ != nullptr; }
    QSystemTrayIcon* icon() const { return icon_.get(); }
    // What a click on the icon does (the tray's activation reason).
    void activated(QSystemTrayIcon::ActivationReason reason);
    // The menu that the last right click opened, for tests.
    QMenu* openedMenu() const { return opened_; }

private:
    QPointer<QWidget> form_;
    QPointer<QMenu> menu_;
    QPointer<QMenu> opened_;
    std::unique_ptr<PopupRoute> route_;  // the menu tracked for the host form
    NotifyRecord record_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace vornform
