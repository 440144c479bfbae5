// A host of VornForm.so driven line by line from standard input, for checking by hand what
// a window manager holds of a skinned window (map state, frame, on top) while the host
// skins, re-skins and unskins it. Not a test of the suite: it needs an X server and a
// window manager, and scripts/vornform-wm-check.sh drives it.
//
// A right click opens a context menu made and shown at once ("&Alpha", "&Another",
// "E&xit"); the item that runs is named in the window's title.
//
// Commands: "show", "hide", "load N" (LoadSkin), "close" (CloseSkin), "top 0|1"
// (SetWindowOnTop), "mini 0|1" (MiniSize), "showload N" (show, then LoadSkin at once),
// "title TEXT", "new" (a new window in place of the old one, not shown), "quit". Each
// answers one line: "ok <window id>" (0x0 before the window is made) or "error <text>".
// "minimum" answers "minimum WxH layout WxH": the window's minimum size and the one its
// layout gives it.
#include "skin/vornformapi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPluginLoader>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr qint32 kLoadSkin = 0x60030002, kCloseSkin = 0x6003000D, kMiniSize = 0x6003000E, kSetWindowOnTop = 0x60030011;
const QUuid kFormIid{QStringLiteral("{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}")};

// The host's window: a right click opens a context menu made and shown at once, with the
// window as parent; the item that runs names itself in the window's title.
class Window : public QMainWindow {
protected:
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        QMenu menu(this);
        for (const QString& text : {QStringLiteral("&Alpha"), QStringLiteral("&Another"), QStringLiteral("E&xit")})
            connect(menu.addAction(text), &QAction::triggered, this,
                    [this, text] { setWindowTitle(QStringLiteral("wmhost ran ") + text); });
        menu.exec(e->globalPos());
    }
};

class Host {
public:
    explicit Host(vornform::Library& lib) : lib_(lib) { make(); }

    QString run(const QString& line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        const int arg = words.value(1).toInt();
        if (command == QLatin1String("show")) {
            window_->show();
        } else if (command == QLatin1String("hide")) {
            window_->hide();
        } else if (command == QLatin1String("new")) {
            make();  // a new window, not yet shown
        } else if (command == QLatin1String("load")) {
            return call(kLoadSkin, {arg});
        } else if (command == QLatin1String("showload")) {
            window_->show();
            return call(kLoadSkin, {arg});
        } else if (command == QLatin1String("close")) {
            return call(kCloseSkin, {});
        } else if (command == QLatin1String("top")) {
            return call(kSetWindowOnTop, {arg != 0});
        } else if (command == QLatin1String("mini")) {
            return call(kMiniSize, {arg != 0});
        } else if (command == QLatin1String("minimum")) {
            const QSize own = window_->minimumSize();
            const QSize layout = window_->layout()->totalMinimumSize();
            return QStringLiteral("minimum %1x%2 layout %3x%4").arg(own.width()).arg(own.height()).arg(layout.width()).arg(layout.height());
        } else if (command == QLatin1String("title")) {
            window_->setWindowTitle(words.mid(1).join(QLatin1Char(' ')));
        } else if (command == QLatin1String("quit")) {
            QApplication::quit();
        } else {
            return QStringLiteral("error unknown command");
        }
        return ok();
    }

private:
    void make()
    {
        window_ = std::make_unique<Window>();
        window_->setWindowTitle(QStringLiteral("wmhost"));
        window_->menuBar()->addMenu(QStringLiteral("文件(&F)"))->addAction(QStringLiteral("打开(&O)"));
        window_->setCentralWidget(new QLabel(QStringLiteral("A host of VornForm"), window_.get()));
        window_->resize(500, 360);
        window_->move(200, 150);
        form_ = nullptr;
        if (lib_.createByProgId(QStringLiteral("VornFormControl.VornForm"), kFormIid, window_.get(), &form_) !=
                vornform::kOk ||
            !form_) {
            form_ = nullptr;
            return;
        }
        form_->initNew();
        form_->widget()->hide();
    }

    // The X window, once the host has made it (asking for it would make it).
    QString ok() const
    {
        const WId id = window_->testAttribute(Qt::WA_WState_Created) ? window_->winId() : 0;
        return QStringLiteral("ok 0x%1").arg(id, 0, 16);
    }

    QString call(qint32 dispid, QVariantList args)
    {
        if (!form_)
            return QStringLiteral("error no form-skin control");
        QVariant result;
        vornform::Failure failure;
        if (!form_->invoke(dispid, vornform::CallKind::Method, args, result, failure))
            return QStringLiteral("error %1 %2").arg(failure.number).arg(failure.description);
        return ok();
    }

    vornform::Library& lib_;
    std::unique_ptr<Window> window_;
    vornform::Control* form_ = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // "new" replaces a shown window
    QPluginLoader loader(QStringLiteral(VORNFORM_MODULE));
    auto* lib = qobject_cast<vornform::Library*>(loader.instance());
    if (!lib) {
        QTextStream(stderr) << "wmhost: " << loader.errorString() << "\n";
        return 1;
    }
    Host host(*lib);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            const QString answer = host.run(line);
            std::fputs(qPrintable(answer + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
        }
    });
    return app.exec();
}
