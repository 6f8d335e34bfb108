// Storage for buffers of many megabytes, backed by huge pages where the
// system allows it.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace common {

// Allocator of large buffers (decoded samples, spectrum levels). Buffers of
// 4 MiB and more are aligned to 2 MiB and asked to be backed by huge pages: a
// decoded album track is hundreds of MB, and faulting it in 4 KiB pages costs
// more than decoding it.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}  // NOLINT: rebinding

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        constexpr std::size_t huge = std::size_t(2) << 20;
        void* p = nullptr;
        if (bytes >= 2 * huge) {
            if (::posix_memalign(&p, huge, bytes) != 0) p = nullptr;
#if defined(MADV_HUGEPAGE)  // Linux; elsewhere the buffer keeps ordinary pages
            if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
        } else {
            p = std::malloc(bytes ? bytes : 1);
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

}  // namespace common
