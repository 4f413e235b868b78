// The handle list operations over growing lists, on the in-memory file system. Every one of
// them should cost the same per line at 10 lines as at a million.
//
//   build/<dir>/handlelist_bench [--benchmark_filter=Take]

#include <benchmark/benchmark.h>

#include <string>

#include "handlelist/handle_list.h"
#include "tests/fakes/fake_file_system.h"

namespace tolvane {
namespace {

const std::string kList = "C:\\Tools\\HandleList.txt";

// A file as people and the tool leave it: hide and top records, blanks, bare handle lines.
std::string FileOf(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    int handle = 65536 + i * 4;
    switch (i % 4) {
      case 0:
        text += "Hide=" + std::to_string(handle) + "\r\n";
        break;
      case 1:
        text += " Top=" + std::to_string(handle) + " \r\n";
        break;
      case 2:
        text += std::to_string(handle) + "\n";
        break;
      default:
        text += "hide=" + std::to_string(handle) + "\r\n";
        break;
    }
  }
  return text;
}

void CountLines(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Load(benchmark::State& state) {
  FakeFileSystem files;
  files.AddFile(kList, FileOf(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    HandleList list = LoadHandleList(files, kList);
    benchmark::DoNotOptimize(list.data());
    files.calls.clear();
  }
  CountLines(state);
}

// The list is copied in every pass, since normalising and taking change it; BM_Copy gives
// that share of the time.
void BM_Copy(benchmark::State& state) {
  FakeFileSystem files;
  files.AddFile(kList, FileOf(static_cast<int>(state.range(0))));
  const HandleList loaded = LoadHandleList(files, kList);
  for (auto _ : state) {
    HandleList list = loaded;
    benchmark::DoNotOptimize(list.data());
  }
  CountLines(state);
}

void BM_Normalise(benchmark::State& state) {
  FakeFileSystem files;
  files.AddFile(kList, FileOf(static_cast<int>(state.range(0))));
  const HandleList loaded = LoadHandleList(files, kList);
  for (auto _ : state) {
    HandleList list = loaded;
    NormaliseHideRecords(list);
    benchmark::DoNotOptimize(list.data());
  }
  CountLines(state);
}

// "unhide all" over a normalised list: three lines in four are hide records, taken from
// everywhere in the list.
void BM_TakeAll(benchmark::State& state) {
  FakeFileSystem files;
  files.AddFile(kList, FileOf(static_cast<int>(state.range(0))));
  HandleList normalised = LoadHandleList(files, kList);
  NormaliseHideRecords(normalised);
  std::int64_t taken = 0;
  for (auto _ : state) {
    HandleList list = normalised;
    TakeRecords(list, kHidePrefix, [&](std::int32_t handle) {
      taken += handle;
      return Walk::kGoOn;
    });
    benchmark::DoNotOptimize(list.data());
  }
  benchmark::DoNotOptimize(taken);
  CountLines(state);
}

void BM_Save(benchmark::State& state) {
  FakeFileSystem files;
  files.AddFile(kList, FileOf(static_cast<int>(state.range(0))));
  const HandleList list = LoadHandleList(files, kList);
  for (auto _ : state) {
    SaveHandleList(files, kList, list);
    files.calls.clear();
  }
  CountLines(state);
}

#define LINES Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Load)->LINES;
BENCHMARK(BM_Copy)->LINES;
BENCHMARK(BM_Normalise)->LINES;
BENCHMARK(BM_TakeAll)->LINES;
BENCHMARK(BM_Save)->LINES;

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
