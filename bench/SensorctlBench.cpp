// The command-line host as a person runs it: one whole process of `sensorctl get brightness`,
// start-up, one read and shut-down, beside a process that does nothing.
#include "BenchWorld.h"
#include "Figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench
{

namespace
{

// sensorbench is built in <build>/bench/, sensorctl in <build>/.
std::string sensorctlPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "sensorctl").string();
}

// Runs a program with its output discarded; its exit status, or -1.
// The fastest repetition is the figure, as for the others: other work on the machine only adds time.
double fastest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

int runQuietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

void registerSensorctl()
{
    const std::string program = sensorctlPath();
    const std::string deviceRoot = root() + "/sensorctl";
    const std::vector<std::string> oneShot = {program, "--root", deviceRoot, "get", "brightness"};
    // The root is made once, outside the timing: every timed run starts an existing device.
    if (runQuietly({program, "--root", deviceRoot, "--create", "info"}) != 0) {
        std::fprintf(stderr, "sensorbench: %s could not make its device root, sensorctl figures left out\n",
                     program.c_str());
        return;
    }
    Figure figure;
    figure.name = "sensorctl/get brightness (one-shot process)";
    figure.floorName = figure.name + "/floor";
    figure.floorText = "start and wait for a process that does nothing (/bin/true)";
    addFigure(figure);
    benchmark::RegisterBenchmark(figure.name.c_str(),
                                 [oneShot](benchmark::State& st) {
                                     for (auto _ : st) {
                                         if (runQuietly(oneShot) != 0) {
                                             st.SkipWithError("sensorctl get brightness failed");
                                             break;
                                         }
                                     }
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark(figure.floorName.c_str(),
                                 [](benchmark::State& st) {
                                     for (auto _ : st) {
                                         runQuietly({"/bin/true"});
                                     }
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", fastest);
}

} // namespace bench
