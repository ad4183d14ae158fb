// The test program's operator new, with the ceiling of ScopedAllocationLimit; malloc and free underneath.

#include "tests/ScopedAllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANTA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTA_ASAN 1
#endif
#endif

#if defined(CORVANTA_ASAN)
// The sanitizer runtime's own (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> g_Limit{kNoLimit};
std::atomic<std::size_t> g_Largest{0};

// Kept while a limit is set; true when the request is over it.
bool Watch(std::size_t size)
{
    const std::size_t limit = g_Limit.load(std::memory_order_relaxed);
    if (limit == kNoLimit)
        return false;
    std::size_t largest = g_Largest.load(std::memory_order_relaxed);
    while (size > largest && !g_Largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    return size > limit;
}

#if defined(CORVANTA_ASAN)
// The sanitizer's hooks cannot be taken out again: installed once, they only watch while a limit is set.
void InstallWatch()
{
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks([](const volatile void*, std::size_t size) { Watch(size); },
                                                  [](const volatile void*) {});
        return true;
    }();
    (void)installed;
}
#else
void InstallWatch() {}
#endif

} // namespace

ScopedAllocationLimit::ScopedAllocationLimit(std::size_t limit)
    : savedLimit_(g_Limit.load()), savedLargest_(g_Largest.load())
{
    InstallWatch();
    g_Largest = 0;
    g_Limit = limit;
}

ScopedAllocationLimit::~ScopedAllocationLimit()
{
    g_Limit = savedLimit_;
    g_Largest = savedLargest_;
}

std::size_t ScopedAllocationLimit::largest() const { return g_Largest.load(); }

#if !defined(CORVANTA_ASAN)
// The other forms (arrays, nothrow, sized delete) come to these two.
void* operator new(std::size_t size)
{
    if (Watch(size))
        throw std::bad_alloc();
    for (;;) {
        if (void* p = std::malloc(size ? size : 1))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
