// The GL tests run on a display where nobody answers a message box: the boxes they raise are kept, not shown.
#include "platform/win32/WindowInternal.h"

#include <vector>

namespace {
std::vector<ShownMessageBox> g_Boxes;
const bool g_BoxesKept = [] {
    RecordMessageBoxesForTesting(&g_Boxes);
    return true;
}();
} // namespace
