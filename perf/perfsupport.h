#pragma once
// Helpers of the benchmark programs.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace perfsupport {

// A template for a temporary program folder named `name`-XXXXXX under $KAVREL_PERF_DIR
// (default: the system's temporary folder), for QTemporaryDir.
inline QString folderTemplate(const QString& name)
{
    const QString base = qEnvironmentVariableIsSet("KAVREL_PERF_DIR") ? qEnvironmentVariable("KAVREL_PERF_DIR") : QDir::tempPath();
    return QDir(base).filePath(name + QStringLiteral("-XXXXXX"));
}

// Collects the mean real time per iteration of each benchmark, named "BM_Name" or
// "BM_Name/arg": of its iteration runs when they are reported, else its "mean" aggregate
// (--benchmark_report_aggregates_only). Counters are averaged the same way.
class MeanReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const std::string name =
                run.run_name.args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + run.run_name.args;
            Sums& sums = sums_[name];
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Iteration) {
                sums.seconds += seconds;
                for (const auto& [counter, value] : run.counters)
                    sums.counters[counter] += value.value;
                ++sums.runs;
            } else if (run.aggregate_name == "mean") {
                sums.meanSeconds = seconds;
                for (const auto& [counter, value] : run.counters)
                    sums.meanCounters[counter] = value.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration; none when the benchmark did not run (or failed).
    std::optional<double> seconds(const std::string& name) const
    {
        const auto it = sums_.find(name);
        if (it == sums_.end())
            return std::nullopt;
        const Sums& s = it->second;
        if (s.runs > 0)
            return s.seconds / s.runs;
        if (s.meanSeconds > 0)
            return s.meanSeconds;
        return std::nullopt;
    }

    std::optional<double> counter(const std::string& name, const std::string& counter) const
    {
        const auto it = sums_.find(name);
        if (it == sums_.end())
            return std::nullopt;
        const Sums& s = it->second;
        const std::map<std::string, double>& values = s.runs > 0 ? s.counters : s.meanCounters;
        const auto value = values.find(counter);
        if (value == values.end())
            return std::nullopt;
        return s.runs > 0 ? value->second / s.runs : value->second;
    }

    // Prints "<what> <t> ms, floor (<floorWhat>) <f> ms: ratio <r>" when both ran.
    void printRatio(const std::string& name, const char* what, const std::string& floorName, const char* floorWhat,
                    const char* target = nullptr) const
    {
        const std::optional<double> t = seconds(name);
        const std::optional<double> f = seconds(floorName);
        if (!t || !f || *f <= 0)
            return;
        std::printf("%s %s, floor (%s) %s: ratio %.2f%s%s\n", what, duration(*t).c_str(), floorWhat, duration(*f).c_str(),
                    *t / *f, target ? "; " : "", target ? target : "");
    }

    // "12.3 ms" from a millisecond on, else "45.6 us".
    static std::string duration(double seconds)
    {
        char text[32];
        if (seconds >= 1e-3)
            std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
        else
            std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
        return text;
    }

private:
    struct Sums {
        double seconds = 0;
        std::map<std::string, double> counters;
        int runs = 0;
        double meanSeconds = -1;
        std::map<std::string, double> meanCounters;
    };
    std::map<std::string, Sums> sums_;
};

// Runs the registered benchmarks inside an offscreen application (prepared by `setUp`,
// when given), with a reporter that keeps their means for the ratios printed afterwards
// by `ratios`.
template <typename Ratios>
int runOffscreenWithRatios(int argc, char** argv, Ratios ratios, const std::function<void()>& setUp = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setUp)
        setUp();
    benchmark::Initialize(&argc, argv);
    MeanReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ratios(reporter);
    return 0;
}

// Runs this program again with `arguments` (and the variables of `environment` added to
// its own); the child prints the milliseconds of what it measured as numbers on its last
// output line. Those numbers; none, with `failure` set, when the child fails. For what
// happens once per program run (a key derivation), which the repeated iterations of a
// benchmark never see again.
inline std::optional<std::vector<double>> measureInChild(const QStringList& arguments, const QStringList& environment,
                                                         QString& failure)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failure = QStringLiteral("the measuring child run failed");
        return std::nullopt;
    }
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<double> numbers;
    for (const QString& number : lines.isEmpty() ? QStringList() : lines.last().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        numbers.push_back(number.toDouble(&ok));
        if (!ok) {
            failure = QStringLiteral("the measuring child run printed %1").arg(lines.last());
            return std::nullopt;
        }
    }
    if (numbers.empty()) {
        failure = QStringLiteral("the measuring child run printed no times");
        return std::nullopt;
    }
    return numbers;
}

} // namespace perfsupport
