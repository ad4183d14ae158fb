// Headless tests run on the null backends unless the caller chose otherwise.
#include <cstdlib>

namespace {
const bool g_NullBackends = [] {
    setenv("CORVANTA_VIDEO", "null", 0);
    setenv("CORVANTA_AUDIO", "null", 0);
    return true;
}();
} // namespace
