// Opening and decoding the largest raw data file Rondix meets: 64 channels at stride
// 968, every channel full (19 t90 stages of 20 readings and 5 plain stages). Rondix
// decodes at every keystroke in its stride field.
//
// BM_StrideKeystroke is what the operator waits for at a keystroke: the key sent to the
// window's stride field, the decode, both grids filled and both curves drawn (offscreen,
// the window painted). Its target is 8 ms; its floor, the same decode alone
// (BM_DecodeFullStride), and the ratio are printed at the end of the run.
#include "perf/perfsupport.h"
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "rawtool/rawdatasession.h"
#include "rawtool/rawdatawindow.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kChannels = 64;
constexpr int kStride = 968;

void put(platform::Bytes& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

platform::Bytes largestFile()
{
    platform::Bytes b(records::kRunHeaderSize + static_cast<std::size_t>(kChannels * kStride), 0);
    b[257] = kChannels;
    put(b, 259, 962, 2);
    put(b, 261, kStride, 2);
    for (int k = 0; k < 20; ++k)
        put(b, 194 + 3 * static_cast<std::size_t>(k), 6 + 3 * static_cast<std::uint32_t>(k), 3);
    for (int s = 0; s < 24; ++s) {
        put(b, 8 * static_cast<std::size_t>(s) + 2, 3600, 3);
        put(b, 8 * static_cast<std::size_t>(s) + 5, 30, 3);
        put(b, 267 + 3 * static_cast<std::size_t>(s), 100 * static_cast<std::uint32_t>(s), 3);
    }
    for (int c = 0; c < kChannels; ++c) {
        std::size_t p = records::kRunHeaderSize + static_cast<std::size_t>(c * kStride);
        for (int s = 0; s < 24; ++s) {
            const bool t90 = s < 19;
            b[p] = t90 ? 0x10 : 0x03;  // a flags byte of 0 would mean an empty channel
            b[p + 1] = 1;
            put(b, p + 2, 250 * static_cast<std::uint32_t>(s + 1), 2);
            const int n = t90 ? 20 : 1;
            for (int r = 0; r < n; ++r)
                put(b, p + 4 + 2 * static_cast<std::size_t>(r), static_cast<std::uint32_t>(100 * s + r), 2);
            p += 8 + 2 * static_cast<std::size_t>(n);
        }
    }
    const std::size_t imageSize = b.size();
    for (int c = 0; c < kChannels; ++c) {
        records::ChannelHeader h;
        h.GCMC = QStringLiteral("某某住宅小区岩土工程勘察");
        h.GCBH = QStringLiteral("2026-KC-017");
        h.TYBH = QStringLiteral("ZK%1-%2").arg(c / 4 + 1).arg(c % 4 + 1);
        h.Tai = 3;
        const records::ChannelHeaderBytes bytes = records::encodeChannelHeader(h);
        b.insert(b.end(), bytes.begin(), bytes.end());
    }
    const platform::Bytes trailer = records::makeTrailer(static_cast<std::int32_t>(imageSize + 1), kChannels);
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

struct LargestFile {
    QTemporaryDir dir;
    QString path;
    LargestFile()
    {
        path = dir.filePath(QStringLiteral("largest.cjq"));
        const platform::Bytes bytes = largestFile();
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
};

const QString kSaveTime = QStringLiteral("2026-12-16 10:20:30");

void BM_OpenAndDecodeLargest(benchmark::State& state)
{
    static LargestFile file;
    std::size_t stages = 0;
    for (auto _ : state) {
        rawtool::RawDataSession session;
        if (!session.open(file.path).isEmpty() || !session.decode(session.offeredStride(), kSaveTime)) {
            state.SkipWithError("the file did not open and decode");
            return;
        }
        stages = 0;
        for (const auto& ch : session.run()->channels)
            stages += ch.steps.size();
        benchmark::DoNotOptimize(stages);
    }
    state.counters["stages"] = static_cast<double>(stages);
}
BENCHMARK(BM_OpenAndDecodeLargest)->Unit(benchmark::kMillisecond);

// One keystroke in the stride field: 967 (one too few), then 968 again.
void BM_DecodeAtEachKeystroke(benchmark::State& state)
{
    static LargestFile file;
    rawtool::RawDataSession session;
    session.open(file.path);
    std::int64_t stride = kStride - 1;
    for (auto _ : state) {
        session.decode(stride, kSaveTime);
        benchmark::DoNotOptimize(session.run());
        stride = stride == kStride ? kStride - 1 : kStride;
    }
}
BENCHMARK(BM_DecodeAtEachKeystroke)->Unit(benchmark::kMillisecond);

// The decode of the timed keystroke below on its own: the whole file at stride 968.
void BM_DecodeFullStride(benchmark::State& state)
{
    static LargestFile file;
    rawtool::RawDataSession session;
    session.open(file.path);
    for (auto _ : state) {
        if (!session.decode(kStride, kSaveTime)) {
            state.SkipWithError("the file did not decode");
            return;
        }
        benchmark::DoNotOptimize(session.run());
    }
}
BENCHMARK(BM_DecodeFullStride)->Unit(benchmark::kMillisecond);

void sendKey(QWidget* w, Qt::Key key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The field holds "968"; untimed, Backspace makes it "96" (nothing fits, the records
// stay); timed, "8" makes it "968" again: a full decode, the grids and the curves.
void BM_StrideKeystroke(benchmark::State& state)
{
    static LargestFile file;
    QTemporaryDir home;
    qputenv("KAVREL_HOME", home.path().toUtf8());
    platform::FakePrompter prompter;
    rawtool::RawDataWindow window(prompter, [] { return QDateTime(QDate(2026, 12, 16), QTime(10, 20, 30)); });
    window.show();
    prompter.answerFile(file.path);
    window.openClicked();
    QApplication::processEvents();
    QLineEdit* field = window.strideField();
    if (field->text() != QString::number(kStride) || !field->isEnabled() || !window.session().run()) {
        state.SkipWithError("the window did not open and decode the file");
        return;
    }
    field->setFocus();
    field->end(false);
    for (auto _ : state) {
        state.PauseTiming();
        sendKey(field, Qt::Key_Backspace);
        QApplication::processEvents();
        state.ResumeTiming();
        sendKey(field, Qt::Key_8, QStringLiteral("8"));
        QApplication::processEvents();  // the window painted
    }
    if (field->text() != QString::number(kStride) || !prompter.messageTexts().isEmpty())
        state.SkipWithError("the keystrokes did not decode as expected");
}
BENCHMARK(BM_StrideKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return perfsupport::runOffscreenWithRatios(
        argc, argv,
        [](const perfsupport::MeanReporter& r) {
            r.printRatio("BM_StrideKeystroke", "keystroke", "BM_DecodeFullStride", "the decode alone", "target under 8 ms");
        },
        [] {
            QApplication::setApplicationName(QStringLiteral("Rondix"));
            rawtool::installFontSubstitutes();
        });
}
