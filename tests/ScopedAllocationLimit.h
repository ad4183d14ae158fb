#pragma once
// A ceiling on single allocations for a scope: a request through operator new above the limit throws
// std::bad_alloc, as on a machine where that much memory is not to be had, so a reader that sizes a buffer from
// a bad file is caught the same on any machine, without the memory being taken. Under AddressSanitizer, whose
// operator new stays in place, requests are only watched, not refused. The largest request is kept either way.

#include <cstddef>

class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(std::size_t limit);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

    // The largest single request of the scope so far, refused or not.
    std::size_t largest() const;

private:
    std::size_t savedLimit_;
    std::size_t savedLargest_;
};
