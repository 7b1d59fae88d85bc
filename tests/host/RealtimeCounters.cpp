#include "RealtimeCounters.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZOZARUVI_SANITIZED_RUNTIME 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define ZOZARUVI_SANITIZED_RUNTIME 1
 #endif
#endif

namespace
{
// Plain thread-locals in the executable use static TLS, so reading them inside malloc never
// allocates or recurses.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t lockCount = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}
} // namespace

#if ZOZARUVI_SANITIZED_RUNTIME

// From the sanitizer runtime's allocator interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void freeHook (const volatile void*) {}

const bool hooksInstalled = (__sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook), true);
} // namespace

namespace realtime
{
bool countsLocks() { return false; }
} // namespace realtime

#else

// The executable exports these (ENABLE_EXPORTS), so every allocation in the process, the
// plug-in module's and libstdc++'s operator new included, passes through here first.
using LockFunction = int (*) (pthread_mutex_t*);

extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* pointer, std::size_t size);
void* __libc_memalign (std::size_t alignment, std::size_t size);
void __libc_free (void* pointer);

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void free (void* pointer) noexcept { __libc_free (pointer); }

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    // Resolved without a guarded static, whose guard could itself lock.
    static std::atomic<LockFunction> next { nullptr };
    auto lock = next.load (std::memory_order_relaxed);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        next.store (lock, std::memory_order_relaxed);
    }

    if (counting)
        ++lockCount;

    return lock (mutex);
}
} // extern "C"

namespace realtime
{
bool countsLocks() { return true; }
} // namespace realtime

#endif

namespace realtime
{
void beginCounting()
{
    allocationCount = 0;
    lockCount = 0;
    counting = true;
}

Counts endCounting()
{
    counting = false;
    return { allocationCount, lockCount };
}
} // namespace realtime
