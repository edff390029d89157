// Removing many files, a tree of many folders and many selected folders,
// beside `rm -rf` of the same in the same run, on tmpfs and on the temporary
// folder's disk.
#include "BenchSupport.h"
#include "SsFileOperations.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that rm runs with this process's environment.
extern char** environ;

namespace {
// The Folders shape comes from 40 outer folders holding 49 each: 40 + 40 × 49 = 2,000 folders,
// with two files in each, so 4,000 files.
constexpr int cFiles = 20000;
constexpr int cFolders = 2000;
constexpr int cSelected = 500;

// These values are benchmark arguments and also index cShapeNames and cDiskNames, so their order
// must match those arrays.
enum TShape { Flat, Folders, Selected };
enum TDisk { Tmpfs, Disk };
enum TRemover { Program, RmRf };

const char* const cShapeNames[] = {"files", "folders", "selected folders"};
const char* const cDiskNames[] = {"tmpfs", "disk"};

QByteArray Base(TDisk disk)
{
    // tmpfs is reached through /dev/shm; the disk case uses Qt's temporary path encoded into
    // file-system bytes.
    return disk == Tmpfs ? QByteArray("/dev/shm") : QFile::encodeName(QDir::tempPath());
}

void Touch(const QByteArray& path)
{
    // O_EXCL makes creation fail on an existing name. Failures are ignored here, and only the
    // final removal is checked.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// The folders selected for removal in Top, as a user selects them in a list.
QList<QByteArray> SelectedFolders(const QByteArray& top)
{
    QList<QByteArray> folders;
    for (int i = 0; i < cSelected; ++i)
        folders << top + "/Ordner" + QByteArray::number(i);
    return folders;
}

// 20,000 empty files in one folder, 2,000 folders (40 holding 49 each)
// with two files in each, or 500 folders with two files in each.
bool MakeTree(const QByteArray& top, TShape shape)
{
    // This fails if the top folder already exists, for example one left by this process; the
    // iteration then ends with an error.
    if (::mkdir(top.constData(), 0755) != 0)
        return false;
    if (shape == Selected) {
        for (const QByteArray& folder : SelectedFolders(top)) {
            ::mkdir(folder.constData(), 0755);
            Touch(folder + "/a.jpg");
            Touch(folder + "/b.jpg");
        }
        return true;
    }
    if (shape == Flat) {
        for (int i = 0; i < cFiles; ++i)
            Touch(top + "/IMG_" + QByteArray::number(i) + ".jpg");
        return true;
    }
    // Each of the 40 outer folders gets two files plus 49 inner folders with two files each.
    for (int i = 0; i < 40; ++i) {
        const QByteArray outer = top + "/Reise" + QByteArray::number(i);
        ::mkdir(outer.constData(), 0755);
        Touch(outer + "/a.jpg");
        Touch(outer + "/b.jpg");
        for (int j = 0; j < 49; ++j) {
            const QByteArray inner = outer + "/Tag" + QByteArray::number(j);
            ::mkdir(inner.constData(), 0755);
            Touch(inner + "/a.jpg");
            Touch(inner + "/b.jpg");
        }
    }
    return true;
}

// The paths are taken by value so that data() yields the mutable char* argv needs; they stay alive
// until waitpid returns.
bool RemoveWithRm(QList<QByteArray> paths)
{
    char rm[] = "rm", rf[] = "-rf";
    std::vector<char*> argv{rm, rf};
    for (QByteArray& path : paths)
        argv.push_back(path.data());
    argv.push_back(nullptr);
    pid_t child;
    int status = 0;
    // Success means the spawn worked, the child was reaped, and it exited with status 0.
    return ::posix_spawnp(&child, "rm", nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Remove(benchmark::State& state)
{
    const auto shape = TShape(state.range(0));
    const auto disk = TDisk(state.range(1));
    const auto remover = TRemover(state.range(2));
    // The process id in the name keeps concurrent runs from sharing a tree.
    const QByteArray top = Base(disk) + "/lumi-removal-bench-" + QByteArray::number(::getpid());
    for (auto _ : state) {
        state.PauseTiming();
        ::sync();
        if (!MakeTree(top, shape)) {
            state.SkipWithError("cannot make the tree");
            break;
        }
        // The selected folders go one by one, each as a removal of its own.
        const QList<QByteArray> removed = shape == Selected ? SelectedFolders(top) : QList<QByteArray>{top};
        bool done = true;
        state.ResumeTiming();
        if (remover == RmRf)
            done = RemoveWithRm(removed);
        else
            for (const QByteArray& path : removed)
                done = SsRemoveEntry(path) == 0 && done;
        state.PauseTiming();
        struct stat st;
        // The first removed path must be gone. For Selected, rmdir of the top succeeds only when
        // the folder is empty, which proves all 500 folders went.
        if (!done || ::lstat(removed.front().constData(), &st) == 0 ||
            (shape == Selected && ::rmdir(top.constData()) != 0)) {
            state.SkipWithError("the tree was not removed");
            // Cleans up with rm so that later runs do not find the tree.
            RemoveWithRm({top});
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(std::string(cShapeNames[shape]) + " on " + cDiskNames[disk] +
                   (remover == Program ? ", program" : ", rm -rf"));
}
// This gives 3 × 2 × 2 = 12 runs, each timed for exactly one iteration, since every iteration
// builds a new tree.
BENCHMARK(BM_Remove)
    ->ArgsProduct({{Flat, Folders, Selected}, {Tmpfs, Disk}, {Program, RmRf}})
    ->ArgNames({"shape", "disk", "rm"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(FastestOf<7>);

int Summary(const TFastestRunReporter& Runs)
{
    std::printf("\n");
    for (int shape : {Flat, Folders, Selected})
        for (int disk : {Tmpfs, Disk}) {
            // Rebuilds the run names made from ArgNames. For example, shape 0 on disk 1 gives
            // "BM_Remove/shape:0/disk:1/rm:0" for the program.
            const std::string args = "shape:" + std::to_string(shape) + "/disk:" + std::to_string(disk) + "/rm:";
            const auto program = Runs.Time("BM_Remove/" + args + std::to_string(Program));
            const auto rm = Runs.Time("BM_Remove/" + args + std::to_string(RmRf));
            // A ratio above 1 means the program took longer than rm -rf.
            if (program && rm)
                std::printf("Removing %s on %s: program %.1f ms, rm -rf %.1f ms (%.2fx)\n",
                            shape == Flat      ? "20,000 files"
                            : shape == Folders ? "a tree of 2,000 folders"
                                               : "500 selected folders",
                            cDiskNames[disk], *program, *rm, *program / *rm);
        }
    return 0;
}
}  // namespace

LUMI_BENCHMARK_MAIN(Summary)
