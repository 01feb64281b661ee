// Registry calls made by Install and by Uninstall on a key of N values, counted by the
// in-memory registry. Prints: N, calls of Install, of Uninstall, and the RegEnumValueA calls of
// each. Each action lists the key twice (Path is read again right before it is written); a
// listing asks once for each value it lists and once more for its end; a value that fits is
// never asked for twice in one listing.
#include <cstdio>
#include <string>

#include "environment/actions.h"
#include "registry/store.h"
#include "support/memory_registry.h"

int main() {
    for (int n : {1, 10, 100, 1000}) {
        UseMemoryPlatform();
        MemoryRegistry& m = Memory();
        // N values in all: Path and N - 1 others, some longer than 255 bytes.
        for (int i = 0; i + 1 < n; ++i)
            m.Put(LocalMachineRoot, EnvironmentKeyPath, "VALUE_" + std::to_string(i), REG_SZ,
                  std::string(i % 7 == 0 ? 2000 : 40, 'v'));
        m.Put(LocalMachineRoot, EnvironmentKeyPath, "Path", REG_EXPAND_SZ,
              std::string(32 * 1024, 'p'));
        JdkHome = "D:\\jdk";
        m.calls.clear();
        InstallJavaEnvironment();
        long install = static_cast<long>(m.calls.size());
        long install_lists = m.Count("RegEnumValueA");
        m.calls.clear();
        UninstallJavaEnvironment();
        long uninstall = static_cast<long>(m.calls.size());
        long uninstall_lists = m.Count("RegEnumValueA");
        std::printf("%d\t%ld\t%ld\t%ld\t%ld\n", n, install, uninstall, install_lists,
                    uninstall_lists);
    }
    return 0;
}
