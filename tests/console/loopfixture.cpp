/*
 * Sets up a poll loop over two fake links and moves it by hand, one tick at a time. The hooks and
 * the fakes write to one shared log, so a test can check the order of events across them.
 * Configuration files are written first, then probe() starts the loop and feeds it replies through
 * link 0.
 */
#include "tests/console/loopfixture.h"

namespace consoletest {

platform::Bytes configRecordFor(int unitNo, const char* serial, int channels, int beam,
                                std::array<std::int32_t, 3> ranges)
{
    // Bytes not set below stay spaces. Each range takes four bytes from offset 11, low byte first:
    // 1130 is 0x46A and becomes 6A 04 00 00.
    platform::Bytes r(64, ' ');
    r[0] = static_cast<std::uint8_t>(unitNo);
    for (int i = 0; i < 6; ++i)
        r[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(serial[i]);
    r[7] = static_cast<std::uint8_t>(beam);
    r[8] = 0;
    r[9] = static_cast<std::uint8_t>(channels);
    r[10] = 0;
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t b = 0; b < 4; ++b)
            r[11 + 4 * k + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ranges[k]) >> (8 * b));
    r[63] = 0;
    return r;
}

LoopFixture::LoopFixture()
{
    console::mainbar::build(bar);
    console::PollLoop::Hooks hooks;
    hooks.lampChanged = [this](std::int16_t u) { lampChanges.push_back(u); };
    hooks.settle = [this] {
        ++settleCalls;
        log.push_back("settle");
        if (onSettle)
            onSettle();
    };
    hooks.end = [this] {
        ++endCalls;
        log.push_back("end");
        if (onEnd)
            onEnd();
    };
    loop = std::make_unique<console::PollLoop>(std::array<console::UnitLinkPort*, 2>{&link0, &link1}, tickers,
                                               prompter, bar, parts, hooks);
}

LoopFixture::~LoopFixture() = default;

void LoopFixture::configure(const char* serial1, const char* serial2)
{
    const char* serials[2] = {serial1, serial2};
    for (int n = 1; n <= 2; ++n)
        if (serials[n - 1])
            testsupport::writeBytes(home.file(QStringLiteral("pz%1.sys").arg(n)),
                                    configRecordFor(n, serials[n - 1]));
}

void LoopFixture::probe(const std::vector<platform::Bytes>& replies)
{
    // Every reply costs one tick that sends the probe, and the loop must be awaiting before it is
    // delivered. The tick after the last reply lets the loop find nothing left to probe.
    loop->start();
    ticks(1);  // the first tick re-initialises
    for (const platform::Bytes& reply : replies) {
        ticks(1);  // sends the next probe
        ASSERT_TRUE(loop->Awaiting_Reply);
        if (reply.empty())
            loop->onTransferTimeout(0);
        else
            loop->onDataReceived(0, reply);
    }
    ticks(1);
    ASSERT_FALSE(loop->Probing);
}

Log LoopFixture::takeLog()
{
    Log taken;
    // Swapping empties the same log object, which the fakes hold by reference.
    taken.swap(log);
    return taken;
}

} // namespace consoletest
