// The file dialog entering a folder of 10,000 entries: from Enter on the
// folder's name typed to the list drawn, against a plain listing of the same
// folder (readdir, as `ls -f` does) in the same run; and the longest the
// dialog keeps the user waiting while the entries' details fill in after,
// against the time to draw the dialog once and against Qt's own file dialog
// (not the desktop's) filling the details of the same folder. Run it on a
// display with an icon theme to see what users see, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3
//     LUMI_ICON_THEME=Papirus build-test/bench/bench_FileDialogBench
// (LUMI_ICON_THEME names the theme where no desktop sets one).
#include "BenchSupport.h"
#include "SsFileDialog.h"
#include "SsShellListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int cEntries = 10000;

// A folder "Viele" of 10,000 entries of mixed types, of various sizes, in a
// folder of its own: pictures, projects, texts, PDF files, folders, files
// without an extension and files of a type no one knows.
struct TLargeFolder {
    QTemporaryDir Root;
    QString Folder;
    TLargeFolder() : Folder(Root.filePath(QStringLiteral("Viele")))
    {
        QDir().mkpath(Folder);
        const QByteArray native = QFile::encodeName(Folder);
        static const char* const kinds[] = {"/Bild_%d.jpg", "/Bild_%d.png", "/Projekt_%d.zpb", "/Notiz_%d.txt",
                                            "/Brief_%d.pdf", "/Ordner_%d",   "/Datei_%d",       "/Unbekannt_%d.q7x"};
        for (int i = 0; i < cEntries; ++i) {
            const int kind = i % int(std::size(kinds));
            const QByteArray name = native + QByteArray(kinds[kind]).replace("%d", QByteArray::number(i));
            if (kind == 5) {
                if (::mkdir(name.constData(), 0755) != 0)
                    std::perror("mkdir");
                continue;
            }
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                if (::ftruncate(fd, off_t(i) * 37) != 0)
                    std::perror("ftruncate");
                ::close(fd);
            }
        }
    }
};

TLargeFolder& Large()
{
    // The icon theme named, as a desktop would set it.
    if (const QString theme = qEnvironmentVariable("LUMI_ICON_THEME"); !theme.isEmpty())
        QIcon::setThemeName(theme);
    static TLargeFolder folder;
    return folder;
}

void BM_DialogEntersLargeFolder(benchmark::State& state)
{
    TLargeFolder& f = Large();
    TFileDialogRequest request{false, QStringLiteral("Alle Dateien (*)"), 1, f.Root.path(), QString(), QString()};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    for (auto _ : state) {
        state.PauseTiming();
        dialog.ShowFolder(f.Root.path());
        state.ResumeTiming();
        dialog.NameEdit()->setText(QStringLiteral("Viele"));
        dialog.accept();
        const QPixmap shown = dialog.grab();
        benchmark::DoNotOptimize(shown.cacheKey());
        if (dialog.FileList()->RowCount() != cEntries)
            state.SkipWithError("the list does not show every entry");
    }
}
BENCHMARK(BM_DialogEntersLargeFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(FastestOf<5>);

// The longest step of the event loop from the list shown to every entry's
// details in, the list drawn after each step as a window system would: the
// time reported is that step's.
void BM_LongestStallWhileDetailsFill(benchmark::State& state)
{
    TLargeFolder& f = Large();
    TFileDialogRequest request{false, QStringLiteral("Alle Dateien (*)"), 1, f.Root.path(), QString(), QString()};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    TSsShellListView& list = *dialog.FileList();
    for (auto _ : state) {
        dialog.ShowFolder(f.Root.path());
        dialog.NameEdit()->setText(QStringLiteral("Viele"));
        dialog.accept();
        QElapsedTimer fill;
        fill.start();
        QCoreApplication::processEvents();
        double longest = 0;
        for (int last = list.RowCount() - 1; list.RowItem(last)->ColumnTexts.isEmpty();) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents();
            dialog.repaint();
            longest = std::max(longest, step.nsecsElapsed() / 1e9);
        }
        // Once more, for the columns fitted to the details.
        QElapsedTimer step;
        step.start();
        QCoreApplication::processEvents();
        dialog.repaint();
        longest = std::max(longest, step.nsecsElapsed() / 1e9);
        state.SetIterationTime(longest);
        state.counters["fill_ms"] = double(fill.elapsed());
    }
}
BENCHMARK(BM_LongestStallWhileDetailsFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Apply(FastestOf<3>);

// Qt's own file dialog (not the desktop's) showing the same folder in
// details: the longest step of the event loop from the dialog shown to every
// entry listed with its details, the dialog drawn after each step.
void BM_QtDialogLongestStallWhileDetailsFill(benchmark::State& state)
{
    TLargeFolder& f = Large();
    for (auto _ : state) {
        QFileDialog dialog(nullptr, QString(), f.Root.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        auto* model = dialog.findChild<QFileSystemModel*>();
        if (!model) {
            state.SkipWithError("Qt's file dialog has no file system model");
            return;
        }
        bool loaded = false;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& Path) {
            loaded = loaded || Path == f.Folder;
        });
        dialog.show();
        QCoreApplication::processEvents();
        dialog.setDirectory(f.Folder);
        double longest = 0;
        QElapsedTimer fill;
        fill.start();
        const QDeadlineTimer limit(120000);
        for (bool last = false; !last && !limit.hasExpired();) {
            // Once more after the folder's details are in, for what follows them.
            last = loaded && model->rowCount(model->index(f.Folder)) == cEntries;
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents();
            dialog.repaint();
            longest = std::max(longest, step.nsecsElapsed() / 1e9);
        }
        if (!loaded)
            state.SkipWithError("Qt's file dialog did not load the folder within 2 minutes");
        state.SetIterationTime(longest);
        state.counters["fill_ms"] = double(fill.elapsed());
    }
}
BENCHMARK(BM_QtDialogLongestStallWhileDetailsFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Apply(FastestOf<3>);

// Drawing the dialog over the folder once, its details in.
void BM_DrawDialog(benchmark::State& state)
{
    TLargeFolder& f = Large();
    TFileDialogRequest request{false, QStringLiteral("Alle Dateien (*)"), 1, f.Folder, QString(), QString()};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    TSsShellListView& list = *dialog.FileList();
    while (list.RowItem(list.RowCount() - 1)->ColumnTexts.isEmpty())
        QCoreApplication::processEvents();
    for (auto _ : state)
        dialog.repaint();
}
BENCHMARK(BM_DrawDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(FastestOf<5>);

void BM_PlainListing(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(Large().Folder);
    for (auto _ : state) {
        std::vector<QByteArray> names;
        if (DIR* dir = ::opendir(folder.constData())) {
            while (dirent* e = ::readdir(dir))
                names.emplace_back(e->d_name);
            ::closedir(dir);
        }
        if (names.size() != size_t(cEntries) + 2)
            state.SkipWithError("the listing does not hold every entry");
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_PlainListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(FastestOf<5>);

int Summary(const TFastestRunReporter& Runs)
{
    const auto dialog = Runs.Time("BM_DialogEntersLargeFolder");
    const auto plain = Runs.Time("BM_PlainListing");
    if (dialog && plain)
        std::printf("\nA folder of %d entries: Enter to the list drawn %.1f ms, plain listing %.2f ms (%.0fx)\n",
                    cEntries, *dialog, *plain, *dialog / *plain);
    const auto stall = Runs.Time("BM_LongestStallWhileDetailsFill");
    const auto draw = Runs.Time("BM_DrawDialog");
    if (stall && draw)
        std::printf("Longest wait while the details fill %.1f ms, one drawing of the dialog %.1f ms (%.1fx)\n", *stall,
                    *draw, *stall / *draw);
    const auto qt = Runs.Time("BM_QtDialogLongestStallWhileDetailsFill");
    if (stall && qt)
        std::printf("Longest wait while the details fill %.1f ms, in Qt's own file dialog %.1f ms (Qt's %.0fx ours); "
                    "icon theme \"%s\"\n",
                    *stall, *qt, *qt / *stall, qPrintable(QIcon::themeName()));
    return 0;
}

}  // namespace

LUMI_BENCHMARK_MAIN(Summary)
