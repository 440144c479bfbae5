#include "platform/dialogrim.h"

#include "platform/windowframe.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>

namespace platform {

namespace {

const char* const kRimName = "dialogRim";

// A line along the dialog's edge, above its children, that takes no click and no focus.
class Rim : public QFrame {
public:
    explicit Rim(QWidget& dialog) : QFrame(&dialog)
    {
        setObjectName(QLatin1String(kRimName));
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        dialog.installEventFilter(this);
        fit();
    }

    void fit()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            fit();
        return false;
    }
};

// Whether the window system frames the windows of this program: read from a window that
// is already on screen, the dialog's own owner first. Unknown (nothing else on screen) is
// taken as framed, so that a desktop with frames never sees a rim.
bool windowsFramed(const QWidget& dialog)
{
    const QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) {
        owner = nullptr;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &dialog && window->isVisible() && window->windowType() != Qt::Popup &&
                window->windowType() != Qt::ToolTip) {
                owner = window;
                break;
            }
        }
    }
    return !owner || !frameMarginsNow(*owner).isNull();
}

class RimOnShow : public QObject {
public:
    explicit RimOnShow(QApplication& app) : QObject(&app) { app.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        auto* rim = static_cast<Rim*>(dialogRim(*dialog));
        if (windowsFramed(*dialog)) {
            if (rim)
                rim->hide();
            return false;
        }
        if (!rim)
            rim = new Rim(*dialog);
        rim->fit();
        rim->show();
        return false;
    }
};

} // namespace

void outlineDialogsWithoutFrame(QApplication& app)
{
    new RimOnShow(app);
}

QWidget* dialogRim(const QWidget& dialog)
{
    return dialog.findChild<QFrame*>(QLatin1String(kRimName), Qt::FindDirectChildrenOnly);
}

} // namespace platform
