#pragma once
// Helpers of the benchmark programs.
#include <QApplication>
#include <QDir>
#include <QString>
#include <benchmark/benchmark.h>

namespace perfsupport {

// A template for a temporary program folder named `name`-XXXXXX under $KAVREL_PERF_DIR
// (default: the system's temporary folder), for QTemporaryDir.
inline QString folderTemplate(const QString& name)
{
    const QString base = qEnvironmentVariableIsSet("KAVREL_PERF_DIR") ? qEnvironmentVariable("KAVREL_PERF_DIR") : QDir::tempPath();
    return QDir(base).filePath(name + QStringLiteral("-XXXXXX"));
}

// Runs the registered benchmarks inside an offscreen application.
inline int runOffscreen(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace perfsupport
