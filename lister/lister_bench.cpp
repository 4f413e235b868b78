// The lister's portable core over fake desktops of growing size: one run's collect (guard, list
// file, windows and their facts), select and format, as the table and as CSV, with and without a
// title filter. scripts/bench-lister prints the cost per window by size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "lister/filter.h"
#include "lister/format.h"
#include "lister/listing.h"
#include "tests/fakes/fake_desktop.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_place.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

constexpr const char* kListPath = "C:\\Tools\\HandleList.txt";

// `count` windows of 10 processes, one in four hidden, one in eight topmost, and a list file
// with a record for every tenth window and as many of gone windows.
struct Scene {
  explicit Scene(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      FakeDesktop::Window w;
      w.visible = i % 4 != 0;
      w.topmost = i % 8 == 0;
      w.pid = 1000 + static_cast<std::uint32_t>(i % 10);
      w.class_name = i % 3 == 0 ? "IME" : "TolvaneFixture";
      w.title = "Tolvane fixture " + std::to_string(i + 1) + " - a window, \"titled\"";
      desktop.Add(0x10000 + 2 * i, w);
      if (i % 10 == 0) {
        list += "Hide=" + std::to_string(0x10000 + 2 * i) + "\r\n";
        list += "Top=" + std::to_string(0x70000000 + 2 * i) + "\r\n";
      }
    }
    for (std::uint32_t p = 0; p < 10; ++p)
      desktop.processes.push_back({1000 + p, "process" + std::to_string(p) + ".exe"});
    files.AddFile(kListPath, list);
  }
  FakeDesktop desktop;
  FakeFileSystem files;
  FakeTextCompare text;
  FakePlace place;
};

void Run(benchmark::State& state, const ListOptions& options) {
  const int count = static_cast<int>(state.range(0));
  Scene scene(count);
  for (auto _ : state) {
    scene.desktop.calls.clear();
    scene.files.calls.clear();
    scene.place.calls.clear();
    std::vector<Row> rows =
        CollectRows(scene.desktop, scene.files, scene.place, kListPath, false, options.apps);
    MarkForeground(scene.desktop, rows);
    rows = SelectRows(scene.text, std::move(rows), options);
    if (options.pos) AddPlaces(scene.desktop, rows);
    std::string text = FormatRows(rows, options);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_window"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Table(benchmark::State& state) { Run(state, ListOptions()); }

void BM_Csv(benchmark::State& state) {
  ListOptions options;
  options.form = OutputForm::kCsv;
  Run(state, options);
}

void BM_CsvPos(benchmark::State& state) {
  ListOptions options;
  options.form = OutputForm::kCsv;
  options.pos = true;
  Run(state, options);
}

void BM_TitleFilter(benchmark::State& state) {
  ListOptions options;
  options.by_title = true;
  options.title = "FIXTURE 1";
  options.form = OutputForm::kHandles;
  Run(state, options);
}

BENCHMARK(BM_Table)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Csv)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_CsvPos)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_TitleFilter)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace tolvane

// One run of the program takes its memory once. The loop frees and takes it back in every
// iteration, and glibc would hand the top of a large heap back to the system each time, so that
// the larger sizes would measure page faults rather than the lister.
int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
