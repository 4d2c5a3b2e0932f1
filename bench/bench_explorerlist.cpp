// The explorer list view over a folder of 10,000 files, beside its floor and a peer, all in the same run:
// - ExplorerFloor: the least any listing of the folder costs: opendir/readdir, a statx of each entry,
//   and a sort of the names by the same collation keys the view sorts by;
// - ExplorerFillView: the view reading the folder into its records, sorted (goal: within 2x the floor);
// - ExplorerFirstScreen: the same plus painting the first screen of the report style (names, icons and
//   column texts of the rows shown; the icon theme loaded beforehand) (goal: within 3x the floor);
// - ExplorerRefresh: merging the unchanged folder into the rows it shows (goal: within 2x the floor);
// - LsPeer: GNU "ls -l" of the same folder, its output thrown away (the peer printed beside them).
// The view runs on the offscreen platform. Rows: bench/peers/shell.py (run with --clock real).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchapp.h"
#include "shell/core/shellnamespace.h"
#include "shell/explorerlistview.h"
#include "shell/qtshellprovider.h"

extern char** environ;

namespace quorel {
namespace {

constexpr int kFiles = 10000;

// The run's one QApplication, with the icon theme the list view's icons come from.
QApplication* GuiApp() {
  bench::BenchApp();
  static const bool themed = (EnsureIconTheme(), true);
  (void)themed;
  return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// A private folder (mkdtemp, mode 0700) of 10,000 files of a few kinds and sizes, made once per run and
// removed at its end. The sizes are holes, so making the folder writes almost nothing.
struct TBigFolder {
  bench::TBenchFolder folder;
  TBigFolder() {
    const std::string& path = folder.path;
    if (path.empty()) return;
    const char* kinds[] = {"IMG_%05d.jpg", "Screenshot %d.png", "report-%d.pdf", "notes_%d.txt", "scan%d.tif"};
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(name, sizeof name, kinds[i % 5], i);
      const int fd = ::open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      if (::ftruncate(fd, static_cast<off_t>(100 + (i * 7919) % 5000000)) != 0) {
      }
      ::close(fd);
    }
  }
};

const std::string& BigFolder() {
  static TBigFolder folder;
  return folder.folder.path;
}

// The shell and a report view of the folder, made once per run (the first fill and paint load the
// icon theme's icons for the folder's types).
struct TViewRig {
  TShellNamespace ns{MakeRealFileSystem(), std::make_shared<TQtShellProvider>()};
  TGXExplorerListView view{ns};
  TViewRig() {
    view.SetViewStyleEx(gvsReport);
    view.resize(800, 600);
    view.SetAutoRefresh(false);
    view.SetDirectory(BigFolder());
    view.show();
    QCoreApplication::processEvents();
    view.ReportPane()->viewport()->repaint();
  }
};

TViewRig* Rig(benchmark::State& state) {
  if (BigFolder().empty()) {
    state.SkipWithError("no folder for the files");
    return nullptr;
  }
  if (!GuiApp()) {
    state.SkipWithError("the run has no QApplication");
    return nullptr;
  }
  static TViewRig* rig = new TViewRig;  // kept for the whole run, as the QApplication is
  return rig;
}

void BM_ExplorerFloor(benchmark::State& state) {
  const std::string& folder = BigFolder();
  if (folder.empty() || !GuiApp()) {
    state.SkipWithError("no folder or no QApplication");
    return;
  }
  const TQtShellProvider provider;
  for (auto _ : state) {
    std::vector<std::pair<std::unique_ptr<TCollationKey>, std::string>> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) break;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct statx sx {};
      benchmark::DoNotOptimize(
          ::statx(AT_FDCWD, (folder + "/" + name).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx));
      names.emplace_back(provider.CollationKey(name), name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first->Compare(*b.first) < 0; });
    benchmark::DoNotOptimize(names.data());
  }
  state.counters["files"] = kFiles;
}

void BM_ExplorerFillView(benchmark::State& state) {
  TViewRig* rig = Rig(state);
  if (!rig) return;
  for (auto _ : state) {
    rig->view.FillView();
    benchmark::DoNotOptimize(rig->view.Items().Count());
  }
  state.counters["rows"] = rig->view.Items().Count();
}

void BM_ExplorerFirstScreen(benchmark::State& state) {
  TViewRig* rig = Rig(state);
  if (!rig) return;
  for (auto _ : state) {
    rig->view.FillView();
    rig->view.ReportPane()->viewport()->repaint();
  }
  const auto [first, last] = rig->view.VisibleRows();
  state.counters["rows_painted"] = last - first + 1;
}

void BM_ExplorerRefresh(benchmark::State& state) {
  TViewRig* rig = Rig(state);
  if (!rig) return;
  rig->view.FillView();
  for (auto _ : state) rig->view.RefreshView(false);
  state.counters["rows"] = rig->view.Items().Count();
}

void BM_LsPeer(benchmark::State& state) {
  const std::string& folder = BigFolder();
  if (folder.empty()) {
    state.SkipWithError("no folder for the files");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string ls = "ls", dashL = "-l";
  std::string target = folder;
  char* argv[] = {ls.data(), dashL.data(), target.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("ls could not be started");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

BENCHMARK(BM_ExplorerFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExplorerFillView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExplorerFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExplorerRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LsPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace quorel
