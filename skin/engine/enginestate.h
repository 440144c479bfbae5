#pragma once
// The library's module-level state: the window-handle table, the subclasser's tables,
// the timer table, the tick source, the pointer probe and the prompter. One object on
// the GUI thread, made on first use and destroyed with the last control or when the
// application quits; it never lives in static storage as a widget would.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QHash>
#include <QIcon>
#include <memory>

class QWidget;

namespace platform {
class Prompter;
class TickerFactory;
}

namespace vornform {

class Subclasser;
class TimerModule;

// Where the pointer is and what is under it. The library asks only this object, so
// that tests script the pointer.
class PointerProbe {
public:
    virtual ~PointerProbe() = default;
    virtual QPoint cursorPos() const = 0;                   // screen pixels
    virtual QWidget* widgetAt(const QPoint& global) const = 0;
    virtual bool leftButtonDown() const = 0;
};

// The library's own windows (the value tip, the balloon and its shadow) are marked so
// that the system probe looks through them, as the window-under-pointer test of the
// platform looks through disabled windows.
void markLibraryWindow(QWidget* window);
bool isLibraryWindow(const QWidget* widget);

// Window and icon handles that members show or take: 32-bit numbers from one count, 0
// for none. A destroyed widget's number finds nothing; an icon keeps its number while
// the table lives (the table holds a copy of it).
class HandleTable {
public:
    quint32 handleOf(QWidget* widget);
    QWidget* widgetOf(quint32 handle) const;
    quint32 handleOfIcon(const QIcon& icon);
    QIcon iconOf(quint32 handle) const;

private:
    QHash<quint32, QPointer<QWidget>> byHandle_;
    QHash<const QWidget*, quint32> byWidget_;
    QHash<quint32, QIcon> icons_;
    QHash<qint64, quint32> byIconKey_;
    quint32 next_ = 1;
    QObject context_;  // ends the widgets' destroyed connections with the table
};

class EngineState : public QObject {
    Q_OBJECT
public:
    // The state, made on first use.
    static EngineState& instance();
    // Whether the state exists now.
    static bool exists();
    // Ends the state now (the last control went, or a test is done with it).
    static void destroy();

    HandleTable& handles() { return handles_; }
    Subclasser& subclasser() { return *subclasser_; }
    TimerModule& timers() { return *timers_; }

    // The tick source of the library's timers: Qt timers unless a test hands one over.
    platform::TickerFactory& tickers();
    void setTickerFactory(platform::TickerFactory* factory);
    PointerProbe& probe();
    void setPointerProbe(PointerProbe* probe);
    platform::Prompter& prompter();
    void setPrompter(platform::Prompter* prompter);

    // Living controls: the state ends with the last one.
    void controlCreated();
    void controlDestroyed();
    int controlCount() const { return controls_; }

private:
    EngineState();
    ~EngineState() override;

    HandleTable handles_;
    std::unique_ptr<Subclasser> subclasser_;
    std::unique_ptr<TimerModule> timers_;
    std::unique_ptr<platform::TickerFactory> ownTickers_;
    platform::TickerFactory* tickers_ = nullptr;
    std::unique_ptr<PointerProbe> ownProbe_;
    PointerProbe* probe_ = nullptr;
    std::unique_ptr<platform::Prompter> ownPrompter_;
    platform::Prompter* prompter_ = nullptr;
    int controls_ = 0;
};

} // namespace vornform
