#pragma once
// Google Benchmark with each figure beside its baseline: a benchmark registered with against() names
// the benchmark it is compared with, measured in the same run, and after the usual table the
// program prints each one's time, its baseline's and their ratio (the machine is shared; ratios
// hold where times drift). With --benchmark_repetitions the medians are compared.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tess::bench {

inline std::vector<std::pair<std::string, std::string>> &comparisons()
{
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

// A baseline: a plain step that does the least any implementation must do.
template <class F>
benchmark::internal::Benchmark *baseline(const std::string &name, F fn)
{
    return benchmark::RegisterBenchmark(name.c_str(), fn);
}

// A step of ours, compared with the baseline of the given name.
template <class F>
benchmark::internal::Benchmark *against(const std::string &name, const std::string &baselineName, F fn)
{
    comparisons().emplace_back(name, baselineName);
    return benchmark::RegisterBenchmark(name.c_str(), fn);
}

// One more baseline for a step already registered.
inline void alsoAgainst(const std::string &name, const std::string &baselineName)
{
    comparisons().emplace_back(name, baselineName);
}

class BaselineReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[name] = seconds;
            else if (run.run_type == Run::RT_Iteration)
                m_times[name] = seconds;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-58s %12s   %-44s %12s   %s\n", "step", "time", "baseline", "time", "ratio");
        for (const auto &[name, baselineName] : comparisons()) {
            const double t = timeOf(name);
            const double b = timeOf(baselineName);
            if (t <= 0 || b <= 0)
                continue; // filtered out of this run
            std::printf("%-58s %9.3f us   %-44s %9.3f us   %.2f\n", name.c_str(), t * 1e6, baselineName.c_str(),
                        b * 1e6, t / b);
        }
    }

private:
    double timeOf(const std::string &name) const
    {
        if (const auto m = m_medians.find(name); m != m_medians.end())
            return m->second;
        const auto t = m_times.find(name);
        return t == m_times.end() ? 0 : t->second;
    }

    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_times;
};

inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tess::bench
