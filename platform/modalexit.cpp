#include "platform/modalexit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

namespace platform {

namespace {

// A dialog that holds the program until it is answered (exec, or shown modal).
QDialog* modalDialog(QObject* object)
{
    auto* dialog = qobject_cast<QDialog*>(object);
    return dialog && dialog->isWindow() && dialog->windowModality() != Qt::NonModal ? dialog : nullptr;
}

} // namespace

ModalExit::ModalExit(std::function<void(const QString& title, const QString& text)> closedBox)
    : closedBox_(std::move(closedBox))
{
}

ModalExit::~ModalExit()
{
    if (engaged_ && qApp)
        qApp->removeEventFilter(this);
}

void ModalExit::engage()
{
    if (engaged_)
        return;
    engaged_ = true;
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (QDialog* dialog = modalDialog(window); dialog && dialog->isVisible())
            closeSoon(dialog);
    }
}

bool ModalExit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (QDialog* dialog = modalDialog(watched))
            closeSoon(dialog);
    }
    return false;
}

void ModalExit::closeSoon(QDialog* dialog)
{
    // A dialog being shown runs its own event loop only after the show: closed before
    // that, its loop would wait for good. A queued call runs in whatever loop runs next.
    QMetaObject::invokeMethod(
        dialog,
        [self = QPointer<ModalExit>(this), shown = QPointer<QDialog>(dialog)] {
            if (self && shown && shown->isVisible())
                self->close(*shown);
        },
        Qt::QueuedConnection);
}

void ModalExit::close(QDialog& dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(&dialog); box && closedBox_)
        closedBox_(box->windowTitle(), box->text());
    if (auto* own = dynamic_cast<ExitClosable*>(&dialog)) {
        own->closeForExit();
        return;
    }
    // The dialog's own handling of the key: a message box presses its Esc button, any
    // other dialog is rejected.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
}

} // namespace platform
