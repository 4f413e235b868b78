// Host process plumbing of the bench, shared by its own files only.
#ifndef TOLVANE_TESTS_E2E_BENCH_INTERNAL_H_
#define TOLVANE_TESTS_E2E_BENCH_INTERNAL_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace tolvane::e2e {

struct Spawned {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;  // our ends (out/err non-blocking); -1 without pipes
};

// Starts argv (searched in PATH) in a process group of its own, with the host environment plus
// `extra_env`; with `pipes` its standard streams are pipes to us, otherwise /dev/null.
Spawned Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
              const std::string& cwd, bool pipes);
// Exit code, -signal, or -1000 after killing it at the timeout.
int WaitExit(pid_t pid, double timeout_seconds);
int RunQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             double timeout_seconds);
// WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES and DISPLAY for a prefix of the bench.
std::vector<std::string> WineEnvironment(const std::string& prefix);
// Adds the bench as a gtest Environment.
void InstallBench();

}  // namespace tolvane::e2e

#endif  // TOLVANE_TESTS_E2E_BENCH_INTERNAL_H_
