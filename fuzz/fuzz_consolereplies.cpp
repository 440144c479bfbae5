// Fuzz target: the console's readers of unit replies shown to the operator: the
// next-collection-time view, the applied-load view, the loess criterion and the
// read-back check of the parameter block against the unit's send file. Any reply of any
// length fills the view or is refused with a message; none is read past its end.
#include "console/loess.h"
#include "console/operatorconsole.h"
#include "console/pollloop.h"
#include "console/reply.h"
#include "console/views.h"
#include "fuzz/fuzzinput.h"
#include "platform/installation.h"
#include "platform/menuband.h"
#include "platform/prompter.h"
#include "platform/ticksource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// The parts of the program around the readers, wired as the main window wires them;
// the links never send and the views open without blocking.
struct QuietLink : console::UnitLinkPort {
    std::int32_t PortNumber() override { return 0; }
    std::vector<std::int32_t> PortID() const override { return {}; }
    void USBOpen(std::int32_t) override {}
    void Terminate(std::int32_t) override {}
    void Send(std::int32_t, std::int32_t, const platform::Bytes&, std::uint8_t, std::uint8_t, std::uint8_t,
              std::uint8_t) override
    {
    }
};

struct QuietParts : console::ConsoleParts {
    void handleReply(console::PollLoop&, std::int16_t, const platform::Bytes&) override {}
    void handleFailure(console::PollLoop&, std::int16_t) override {}
    void refreshUnit(console::PollLoop&, std::int16_t) override {}
    void refreshPanel(console::PollLoop&, std::int16_t) override {}
    void Save_f0(console::PollLoop&, std::int16_t) override {}
    void showParameterWindow(console::PollLoop&) override {}
    void showRecordBrowser(console::PollLoop&) override {}
};

struct OpenWithoutBlocking : console::ViewHost {
    void showModal(QDialog&) override {}
    void showModeless(QDialog&) override {}
};

struct Console {
    QTemporaryDir home;
    QuietLink links[2];
    platform::ManualTickerFactory tickers;
    platform::FakePrompter prompter;
    platform::MenuBar mainBar;
    QuietParts parts;
    console::PollLoop loop{{&links[0], &links[1]}, tickers, prompter, mainBar, parts, {}};
    console::LoopOperatorConsole operatorConsole{loop, prompter, [](std::int16_t) {}};
    OpenWithoutBlocking host;
    console::ReplyViews views{operatorConsole, host};
    console::ReplyPeers peers;
    console::ReplyHandling handling{prompter, peers, {nullptr, nullptr}};

    Console()
    {
        qputenv("KAVREL_HOME", QDir(home.path()).absolutePath().toLocal8Bit());
        console::mainbar::build(mainBar);
        QDir(home.path()).mkdir(QStringLiteral("ini"));
    }
};

Console& theConsole()
{
    static int argc = 1;
    static char name[] = "fuzz_consolereplies";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static Console console;
    (void)offscreen;
    return console;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Console& c = theConsole();
    c.prompter.clear();
    fuzzinput::Reader in(data, size);
    const std::uint8_t which = in.u8();
    const std::int16_t unit = which & 1;
    c.loop.Channels_In_Use[static_cast<std::size_t>(unit)] = in.u8();
    switch ((which >> 1) % 4) {
    case 0:
        c.views.showNextTime(unit, in.rest());
        break;
    case 1:
        c.views.showPlusPressure(unit, in.rest());
        break;
    case 2:
        c.views.showLoessCriterion(unit, in.rest());
        break;
    case 3: {
        // The send file as it may be on disk (any length), then the unit's block.
        const platform::Bytes sent = in.bytes(in.u16() % 3000);
        QFile file(platform::programPath(QStringLiteral("ini/SendCS%1.dat").arg(unit + 1)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(sent.data()), static_cast<qint64>(sent.size()));
        file.close();
        c.handling.Check_Parameter(c.loop, unit, in.rest());
        if (c.prompter.records().empty())
            __builtin_trap();   // the check always ends with a message
        break;
    }
    }
    return 0;
}
