/*
 * Keeps the engine's shared state in one heap object, made on demand and deleted when the count of
 * living controls falls to zero or the application is about to quit. The tick source, the pointer
 * probe and the prompter follow one pattern: an object handed in through a setter wins, otherwise
 * a default is built at the first request and kept. Widgets and icons get their handle numbers
 * from one counter. The system probe looks past the library's own windows to find what lies under
 * the pointer.
 */
#include "skin/engine/enginestate.h"

#include "platform/prompter.h"
#include "platform/windowframe.h"
#include "platform/ticksource.h"
#include "skin/engine/controlbase.h"
#include "skin/engine/ctimer.h"
#include "skin/engine/subclasser.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QWidget>

namespace vornform {
namespace {

EngineState* g_state = nullptr;

constexpr const char* kLibraryWindow = "vornformLibraryWindow";

// The widget at `global` in the top-level windows that are not the library's own; the
// active window first, as it lies above the others.
QWidget* widgetBelowLibraryWindows(const QPoint& global)
{
    QList<QWidget*> candidates;
    if (QWidget* active = QApplication::activeWindow())
        candidates << active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != QApplication::activeWindow())
            candidates << top;
    for (QWidget* top : candidates) {
        if (!top->isVisible() || isLibraryWindow(top) || !platform::frameGeometryNow(*top).contains(global))
            continue;
        QWidget* child = top->childAt(top->mapFromGlobal(global));
        // childAt gives null where no child covers the point, so the window itself is the answer.
        return child ? child : top;
    }
    return nullptr;
}

class SystemPointerProbe : public PointerProbe {
public:
    QPoint cursorPos() const override { return QCursor::pos(); }
    QWidget* widgetAt(const QPoint& global) const override
    {
        QWidget* hit = QApplication::widgetAt(global);
        if (hit && isLibraryWindow(hit->window()))
            hit = widgetBelowLibraryWindows(global);
        // A label that a control made for its caption has no window of its own: the
        // control is what lies under the pointer.
        if (qobject_cast<QLabel*>(hit) && dynamic_cast<ControlBase*>(hit->parentWidget()))
            hit = hit->parentWidget();
        return hit;
    }
    bool leftButtonDown() const override { return QGuiApplication::mouseButtons() & Qt::LeftButton; }
};

} // namespace

void markLibraryWindow(QWidget* window)
{
    window->setProperty(kLibraryWindow, true);
}

bool isLibraryWindow(const QWidget* widget)
{
    return widget && widget->property(kLibraryWindow).toBool();
}

quint32 HandleTable::handleOf(QWidget* widget)
{
    if (!widget)
        return 0;
    // byWidget_ is keyed by address, so a number is used again only while its QPointer still finds
    // a living widget; otherwise a new number is given.
    const auto it = byWidget_.constFind(widget);
    if (it != byWidget_.constEnd() && byHandle_.value(*it))
        return *it;
    const quint32 handle = next_++;
    byHandle_.insert(handle, widget);
    byWidget_.insert(widget, handle);
    // The captured widget pointer serves only as a hash key here, since the object behind it is
    // already being destroyed.
    QObject::connect(widget, &QObject::destroyed, &context_, [this, handle, widget] {
        byHandle_.remove(handle);
        byWidget_.remove(widget);
    });
    return handle;
}

QWidget* HandleTable::widgetOf(quint32 handle) const
{
    return handle == 0 ? nullptr : byHandle_.value(handle).data();
}

quint32 HandleTable::handleOfIcon(const QIcon& icon)
{
    if (icon.isNull())
        return 0;
    // Copies of an icon share its cache key and therefore its number.
    const auto it = byIconKey_.constFind(icon.cacheKey());
    if (it != byIconKey_.constEnd())
        return *it;
    const quint32 handle = next_++;
    icons_.insert(handle, icon);
    byIconKey_.insert(icon.cacheKey(), handle);
    return handle;
}

QIcon HandleTable::iconOf(quint32 handle) const
{
    // An unknown number, 0 included, gives a null icon.
    return icons_.value(handle);
}

EngineState& EngineState::instance()
{
    // The reference is good only until destroy(), so fetch it again for each use; a later call may
    // return a different object with empty tables and default services.
    if (!g_state)
        g_state = new EngineState;
    return *g_state;
}

bool EngineState::exists()
{
    return g_state != nullptr;
}

void EngineState::destroy()
{
    // g_state still points at the object while the destructor body ends the timers and the
    // subclasser, so code that runs then finds this state and does not make a second one.
    delete g_state;
    g_state = nullptr;
}

EngineState::EngineState()
    : subclasser_(std::make_unique<Subclasser>()), timers_(std::make_unique<TimerModule>())
{
    // Without an application object there is no quit signal to wait for, and the state ends with
    // its last control or an explicit destroy().
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [] { EngineState::destroy(); });
}

EngineState::~EngineState()
{
    // Timers go first: their tickers may come from a factory the tables outlive.
    timers_.reset();
    subclasser_.reset();
    if (g_state == this)
        g_state = nullptr;
}

platform::TickerFactory& EngineState::tickers()
{
    if (tickers_)
        return *tickers_;
    if (!ownTickers_)
        ownTickers_ = std::make_unique<platform::QtTickerFactory>();
    return *ownTickers_;
}

void EngineState::setTickerFactory(platform::TickerFactory* factory)
{
    // The factory is borrowed, so it must outlive its use here. Null goes back to the built-in Qt
    // factory, and timers that already run keep the ticker they have.
    tickers_ = factory;
}

PointerProbe& EngineState::probe()
{
    if (probe_)
        return *probe_;
    if (!ownProbe_)
        ownProbe_ = std::make_unique<SystemPointerProbe>();
    return *ownProbe_;
}

void EngineState::setPointerProbe(PointerProbe* probe)
{
    probe_ = probe;
}

platform::Prompter& EngineState::prompter()
{
    if (prompter_)
        return *prompter_;
    if (!ownPrompter_)
        ownPrompter_ = std::make_unique<platform::QtPrompter>();
    return *ownPrompter_;
}

void EngineState::setPrompter(platform::Prompter* prompter)
{
    prompter_ = prompter;
}

void EngineState::controlCreated()
{
    ++controls_;
}

void EngineState::controlDestroyed()
{
    // With two controls the first call leaves 1 and the second reaches 0, where destroy() deletes
    // this very object: no member may be touched afterwards. The test for > 0 covers a state made
    // anew while older controls still live, whose count starts at 0.
    if (controls_ > 0 && --controls_ == 0)
        destroy();
}

} // namespace vornform
