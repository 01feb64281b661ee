// Install and uninstall on a key of 100 values with a 32 KiB Path, and the removal rule on
// 32 KiB and 1 MiB of Path, against the in-memory registry.
#include <benchmark/benchmark.h>

#include "environment/actions.h"
#include "registry/store.h"
#include "support/memory_registry.h"

namespace {

std::string PathOf(std::size_t bytes) {
    std::string path;
    while (path.size() < bytes) path += "C:\\Program Files\\工具\\bin;";
    path.resize(bytes);
    return path;
}

void PrepareKey(int values, std::size_t path_bytes) {
    UseMemoryPlatform();
    MemoryRegistry& m = Memory();
    for (int i = 0; i < values - 1; ++i)
        m.Put(LocalMachineRoot, EnvironmentKeyPath, "VALUE_" + std::to_string(i), REG_SZ,
              std::string(64, 'v'));
    m.Put(LocalMachineRoot, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, PathOf(path_bytes));
    JdkHome = "D:\\jdk";
}

void InstallThenUninstall(benchmark::State& state) {
    PrepareKey(static_cast<int>(state.range(0)), 32 * 1024);
    for (auto _ : state) {
        InstallJavaEnvironment();
        UninstallJavaEnvironment();
        Fakes().boxes.clear();
        Memory().calls.clear();
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}
BENCHMARK(InstallThenUninstall)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void RemovalRule(benchmark::State& state) {
    UseMemoryPlatform();
    std::string path = PathOf(static_cast<std::size_t>(state.range(0))) + JdkBinPathFragment;
    Text text(path.data(), path.size());
    for (auto _ : state) benchmark::DoNotOptimize(RemoveJdkBinEntries(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RemovalRule)->Arg(32 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
