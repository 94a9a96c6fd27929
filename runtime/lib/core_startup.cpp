// The runtime core's set-up in its fixed order, the registration of the exit clean-ups (which
// the C library runs in the reverse order), and the flush the engine's shutdown calls.
#include "runtime/lib/core_startup.h"

#include <cstddef>
#include <cstdlib>

#include "runtime/array/grow_array.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/lib/command_line.h"
#include "runtime/lib/named_functions.h"

namespace {

// The core's growable array that nothing reads or fills; kept for the set-up's order.
CoreGlobal<GrowArray<void*>> gSpareGrowArray;
bool gGrowArraySetUp = false;
bool gTablesSetUp = false;

void ReleaseSpareGrowArray() { gSpareGrowArray->Release(); }

}  // namespace

void RuntimeCoreGrowArrayInit() {
    if (gGrowArraySetUp) return;
    gGrowArraySetUp = true;
    gSpareGrowArray.Build();
    std::atexit(ReleaseSpareGrowArray);
}

void RuntimeCoreStaticInit() {
    if (gTablesSetUp) return;
    gTablesSetUp = true;

    gNamedFunctions.Build();
    std::atexit(ReleaseNamedFunctions);

    gLineCache.Build();
    gLineCache->fileName.clear();
    gLineCache->SelectFile(nullptr);
    std::atexit(FlushLineCache);

    for (FileChannel& channel : gFileChannels) channel.file = nullptr;
    std::atexit(CloseAllChannels);

    gIni.Build();
    std::atexit(ReleaseIniStore);

    gCommandLine.Build();
    std::atexit(ReleaseCommandLine);
}

bool FlushCoreFiles() {
    const bool saved = FlushIniStore();
    const bool closed = CloseEveryChannel();
    return gLineCache->Flush() && saved && closed;
}
