#pragma once
// Closes the message boxes that the program shows, as the operator does: once a box
// runs its own event loop, Return is pressed in its window (its default button). The
// texts of the boxes are kept in the order they came. A test that expects no box checks
// that the list stays empty.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>

namespace testsupport {

class ModalCloser : public QObject {
public:
    ModalCloser() { qApp->installEventFilter(this); }
    ~ModalCloser() override { qApp->removeEventFilter(this); }
    ModalCloser(const ModalCloser&) = delete;
    ModalCloser& operator=(const ModalCloser&) = delete;

    // The texts of the boxes closed so far (each label's text, joined by "|").
    const QStringList& texts() const { return texts_; }
    void clear() { texts_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QMessageBox*>(watched);
        if (event->type() != QEvent::Show || !dialog)
            return false;
        QStringList labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                labels << label->text();
        texts_ << labels.join(QLatin1Char('|'));
        // Runs inside the box's own event loop, which starts once it is shown.
        QMetaObject::invokeMethod(
            dialog,
            [box = QPointer<QMessageBox>(dialog)] {
                if (box && box->isVisible())
                    QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QStringList texts_;
};

} // namespace testsupport
