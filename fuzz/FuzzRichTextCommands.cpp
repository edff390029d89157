// libFuzzer target: the bytes choose a run of every input of the rich-text component (the actions of
// its command list, keys, typing, pastes, formats, undo and redo, zoom, scrolling, resizing, header
// and footer items, save, load and print, the mouse, drops, the Insert key, the find dialog, the
// input method and embedded objects with their frames), one byte for each choice. After every step the window must equal a fresh layout and
// repaint, a second layout the first, a save its reload, and the text keep the letters it must keep and
// its double-byte characters whole;
// at the end undo must give the text the history started with. A difference aborts.
// LUMI_RT_COMMAND_PARTS chooses the parts of a run by name ("all,-overwrite"; default all).
#include "FuzzSupport.h"
#include "../tests/richtext/RtCommandRun.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FuzzStartApplication();
    static const uint32_t parts = RtRunParts(std::getenv("LUMI_RT_COMMAND_PARTS"), rtrunAll);
    auto rtf = std::make_unique<TRtRichText>();
    rtf->resize(400, 320);
    rtf->show();
    size_t next = 0;
    {
        TRtCommandRun run(*rtf, [&](uint32_t N) { return next < Size ? uint32_t(Data[next++]) % N : 0u; }, parts);
        run.Load();
        if (const auto [done, d] = run.Run([&] { return next < Size; }); !d.empty()) {
            std::fprintf(stderr, "after%s:%s\n", done.c_str(), d.c_str());
            std::abort();
        }
    }
    rtf.reset();
    QApplication::processEvents();
    return 0;
}
