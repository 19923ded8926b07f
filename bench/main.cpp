// Entry of sensorbench: device root, benchmarks with their floors, ratios and footprint figures.
//
// The library prints to standard output (trace lines, the newline after each parameter walk, the
// range lines of the dynamic style); those go to /dev/null so that printing costs what it costs
// on a device without a console, and the results go to the original standard output.
#include "BenchWorld.h"
#include "Figures.h"

#include "SensorKeyVal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Both prefixes include the equals sign, so the text right after a match is the value:
// "--sensorbench_md=out.md" yields "out.md".
constexpr char kMarkdownFlag[] = "--sensorbench_md=";
constexpr char kKindFlag[] = "--sensorbench_device=";

// Removes p_szSuffix from the end of p_strName when the name is longer than it and ends with it.
void dropSuffix(std::string& p_strName, const char* p_szSuffix)
{
    const size_t n = std::strlen(p_szSuffix);
    if (p_strName.size() > n && p_strName.compare(p_strName.size() - n, n, p_szSuffix) == 0) {
        p_strName.erase(p_strName.size() - n);
    }
}

// One entry per benchmark name. The time is held in nanoseconds whatever unit the benchmark
// reports in, so a figure and its floor can be divided directly.
struct Result {
    double realNs = 0; // per iteration
    int64_t iterations = 0;
};

// Console output as usual, plus the per-iteration real time of every run for the ratio table.
class CaptureReporter : public benchmark::ConsoleReporter
{
  public:
    CaptureReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Single runs, or the fastest of repeated ones.
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (run.error_occurred || !(fastest || single)) {
                continue;
            }
            // "name/real_time", and for the fastest of repeated runs "name/real_time_min".
            std::string name = run.benchmark_name();
            dropSuffix(name, "/real_time");
            if (fastest) {
                dropSuffix(name, "_min");
            }
            dropSuffix(name, "/real_time");
            Result& r = m_mapResults[name];
            r.realNs = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            r.iterations = run.iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, Result>& results() const { return m_mapResults; }

  private:
    std::map<std::string, Result> m_mapResults;
};

std::string duration(double ns)
{
    char text[32];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof(text), "%.2f ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof(text), "%.1f us", ns / 1e3);
    } else {
        std::snprintf(text, sizeof(text), "%.0f ns", ns);
    }
    return text;
}

// Runs a shell command and returns its standard output without trailing newlines and spaces. The
// exit status is dropped and a failed popen gives an empty string, so callers judge success by the
// text or by the file the command should have made.
std::string run(const std::string& p_strCommand)
{
    std::string out;
    if (FILE* pipe = popen(p_strCommand.c_str(), "r")) {
        char line[256];
        // A line longer than the buffer arrives in pieces, which appending joins again.
        while (std::fgets(line, sizeof(line), pipe) != nullptr) {
            out += line;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Size of the controller library as loaded, and after strip --strip-all of a copy.
void libraryFootprint()
{
    // dladdr gives the path of the loaded object that contains this function's address, so the
    // file measured is the one this process has mapped.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&updateDebugLevel), &info) == 0 || info.dli_fname == nullptr) {
        bench::addFootprint("library size", "n/a", "library not found with dladdr");
        return;
    }
    const std::string lib = info.dli_fname;
    struct stat st {
    };
    stat(lib.c_str(), &st);
    const std::string stripped = bench::root() + "/libsensorcontroller.stripped.so";
    // The -o option writes a separate copy and leaves the loaded library as it is. Sending
    // standard error into the pipe lets the footprint line show why strip failed.
    const std::string command = "strip --strip-all -o '" + stripped + "' '" + lib + "' 2>&1";
    const std::string message = run(command);
    struct stat sst {
    };
    // The existence of the output file is the test for success, since run() does not return the
    // exit status.
    if (stat(stripped.c_str(), &sst) != 0) {
        bench::addFootprint("stripped library size", "n/a", "strip failed: " + message);
        return;
    }
    char value[64];
    std::snprintf(value, sizeof(value), "%.1f KiB", static_cast<double>(sst.st_size) / 1024.0);
    char comment[160];
    std::snprintf(comment, sizeof(comment), "libsensorcontroller.so, %.1f KiB as built", st.st_size / 1024.0);
    bench::addFootprint("stripped library size", value, comment);
    // size prints a heading and then a row of numbers. tail keeps the row and awk labels its first
    // three columns, as in "1000 text, 200 data, 30 bss".
    const std::string sizes =
        run("size '" + stripped + "' | tail -1 | awk '{print $1\" text, \"$2\" data, \"$3\" bss\"}'");
    if (!sizes.empty()) {
        bench::addFootprint("stripped library sections", sizes, "bytes (size)");
    }
}

// Starts the three commands anew on each call. A command that prints nothing leaves its part of
// the text empty.
std::string machine()
{
    const std::string model = run("lscpu | sed -n 's/^Model name: *//p' | head -1");
    const std::string cpus = run("nproc");
    const std::string kernel = run("uname -sr");
    return model + ", " + cpus + " CPUs, " + kernel;
}

// Joins the registered figures with the captured times by name, then appends the footprint lines.
// The Markdown form has an extra column for what the floor does.
void printTable(std::FILE* p_pOut, const std::map<std::string, Result>& p_mapResults, bool p_bMarkdown)
{
    if (p_bMarkdown) {
        std::fprintf(p_pOut, "| figure | per op | per unit | floor per op | ratio | ISP calls | flag tests | "
                             "heap allocs | floor |\n|---|---|---|---|---|---|---|---|---|\n");
    } else {
        std::fprintf(p_pOut, "\n%-42s %12s %14s %12s %7s %6s %6s %6s\n", "figure", "per op", "per unit",
                     "floor", "ratio", "isp", "flags", "allocs");
    }
    for (const bench::Figure& f : bench::figures()) {
        const auto lib = p_mapResults.find(f.name);
        const auto floor = p_mapResults.find(f.floorName);
        // Both times are needed for a ratio, so a figure is left out when a filter or an error
        // removed either one.
        if (lib == p_mapResults.end() || floor == p_mapResults.end()) {
            continue;
        }
        // A floor of zero gives a ratio of 0 instead of a division by zero. Otherwise 1200 ns over
        // a floor of 300 ns gives 4.00.
        const double ratio = floor->second.realNs > 0 ? lib->second.realNs / floor->second.realNs : 0;
        std::string perUnit = "";
        // Whole operations have an empty unit and leave this column blank. With 4 units of "pair",
        // 8000 ns prints as "2.0 us/pair".
        if (!f.unit.empty() && f.units > 0) {
            perUnit = duration(lib->second.realNs / f.units) + "/" + f.unit;
        }
        if (p_bMarkdown) {
            std::fprintf(p_pOut, "| %s | %s | %s | %s | %.2f | %llu | %llu | %llu | %s |\n", f.name.c_str(),
                         duration(lib->second.realNs).c_str(), perUnit.c_str(),
                         duration(floor->second.realNs).c_str(), ratio,
                         static_cast<unsigned long long>(f.traffic.ispCalls),
                         static_cast<unsigned long long>(f.traffic.flagTests),
                         static_cast<unsigned long long>(f.traffic.allocations), f.floorText.c_str());
        } else {
            std::fprintf(p_pOut, "%-42s %12s %14s %12s %7.2f %6llu %6llu %6llu\n", f.name.c_str(),
                         duration(lib->second.realNs).c_str(), perUnit.c_str(),
                         duration(floor->second.realNs).c_str(), ratio,
                         static_cast<unsigned long long>(f.traffic.ispCalls),
                         static_cast<unsigned long long>(f.traffic.flagTests),
                         static_cast<unsigned long long>(f.traffic.allocations));
        }
    }
    if (p_bMarkdown) {
        std::fprintf(p_pOut, "\n| footprint | value | note |\n|---|---|---|\n");
        for (const bench::FootprintLine& line : bench::footprint()) {
            std::fprintf(p_pOut, "| %s | %s | %s |\n", line.name.c_str(), line.value.c_str(),
                         line.comment.c_str());
        }
    } else {
        std::fprintf(p_pOut, "\n");
        for (const bench::FootprintLine& line : bench::footprint()) {
            std::fprintf(p_pOut, "%-70s %14s  %s\n", line.name.c_str(), line.value.c_str(),
                         line.comment.c_str());
        }
    }
}

// The program's own flags, taken out of the arguments; the rest is Google Benchmark's.
struct Options {
    std::string markdown; // where to write the tables as Markdown too, or empty
    std::string kind = "ipc";
    std::vector<char*> args;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], kMarkdownFlag, std::strlen(kMarkdownFlag)) == 0) {
            options.markdown = argv[i] + std::strlen(kMarkdownFlag);
        } else if (std::strncmp(argv[i], kKindFlag, std::strlen(kKindFlag)) == 0) {
            options.kind = argv[i] + std::strlen(kKindFlag);
        } else {
            options.args.push_back(argv[i]);
        }
    }
    // Repeated, interleaved runs and the fastest of each, so that a load change on the machine during
    // the run touches a figure and its floor alike. Flags given on the command line win.
    static char kRepetitions[] = "--benchmark_repetitions=5";
    static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
    static char kAggregates[] = "--benchmark_display_aggregates_only=true";
    static char kMinTime[] = "--benchmark_min_time=0.2";
    for (char* flag : {kRepetitions, kInterleave, kAggregates, kMinTime}) {
        const std::string name(flag, std::strchr(flag, '=') - flag + 1);
        bool given = false;
        for (char* arg : options.args) {
            given = given || std::strncmp(arg, name.c_str(), name.size()) == 0;
        }
        if (!given) {
            options.args.insert(options.args.begin() + 1, flag);
        }
    }
    return options;
}

// Keeps the original standard output for the results and sends the library's printing to
// /dev/null. Null when either cannot be opened.
std::FILE* keepResultsOutput()
{
    std::fflush(stdout);
    const int resultsFd = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (resultsFd < 0 || devNull < 0) {
        std::perror("sensorbench");
        return nullptr;
    }
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
    std::FILE* results = fdopen(resultsFd, "w");
    if (results == nullptr) {
        std::perror("sensorbench");
        close(resultsFd);
    }
    return results;
}

void writeMarkdown(const std::string& p_strPath, const std::map<std::string, Result>& p_mapResults)
{
    if (std::FILE* md = std::fopen(p_strPath.c_str(), "w")) {
        std::fprintf(md, "Machine: %s\n\n", machine().c_str());
        printTable(md, p_mapResults, true);
        std::fclose(md);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parseOptions(argc, argv);
    int nArgs = static_cast<int>(options.args.size());

    // The library reads SENSOR_ROOT once, at its first device path: set it before anything else.
    if (!bench::setUpRoot(options.kind)) {
        return 1;
    }
    std::FILE* results = keepResultsOutput();
    if (results == nullptr) {
        bench::removeRoot();
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> resultsBuf(results, std::ios::out);
    std::ostream resultsStream(&resultsBuf);

    benchmark::Initialize(&nArgs, options.args.data());
    libraryFootprint();
    bench::registerBenchmarks();
    bench::registerOnvif();

    CaptureReporter reporter;
    reporter.SetOutputStream(&resultsStream);
    reporter.SetErrorStream(&std::cerr);
    std::fprintf(results, "sensorbench on %s\ndevice root %s, sample device %s\n", machine().c_str(),
                 bench::root().c_str(), options.kind.c_str());
    std::fflush(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    resultsStream.flush();

    printTable(results, reporter.results(), false);
    std::fflush(results);
    if (!options.markdown.empty()) {
        writeMarkdown(options.markdown, reporter.results());
    }

    bench::stopOnvif();
    bench::stopBenchmarks();
    benchmark::Shutdown();
    bench::removeRoot();
    return 0;
}
