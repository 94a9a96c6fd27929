// HawkThreads over pthreads: thread creation and error-checking mutexes.
#include "platform/hawknl/hawkthreads.h"

#include <pthread.h>

#include <cerrno>
#include <new>

#include "platform/hawknl/nl_state.h"

// The handle holds only the pthread id that htThreadJoin needs; one is allocated for each joinable
// thread and freed by htThreadJoin.
struct HtThread {
    pthread_t thread{};
};

// Kept on the heap so that the HTmutex value callers copy around is just a pointer, and the
// pthread mutex itself stays at one address from init to destroy.
struct HtMutexRecord {
    pthread_mutex_t mutex;
};

namespace {

// One sentinel handed out for every detached thread: it is never joined or freed, and htThreadJoin
// rejects it.
HtThread gDetachedThread;

}  // namespace

HThreadID htThreadCreate(HThreadFunc func, void* data, NLboolean joinable) {
    if (!func) {
        hawknl::SetError(NL_NULL_POINTER);
        return nullptr;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, func, data) != 0) {
        hawknl::SetError(NL_SYSTEM_ERROR);
        return nullptr;
    }
    // A detached thread's resources are reclaimed when it exits, so the caller gets the shared
    // sentinel, which is non-null and only means the thread started.
    if (!joinable) {
        pthread_detach(thread);
        return &gDetachedThread;
    }
    // With nothrow, an allocation failure comes back as null instead of an exception escaping
    // through this C-style interface.
    auto* handle = new (std::nothrow) HtThread{thread};
    if (!handle) {
        // The thread runs anyway; without a handle nobody can join it.
        pthread_detach(thread);
        hawknl::SetError(NL_OUT_OF_MEMORY);
    }
    return handle;
}

// The handle is deleted whether pthread_join succeeds or not, so after any call with it the caller
// must not use that handle again.
NLboolean htThreadJoin(HThreadID thread, void** status) {
    if (!thread || thread == &gDetachedThread) {
        hawknl::SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    void* result = nullptr;
    const int rc = pthread_join(thread->thread, &result);
    delete thread;
    if (rc != 0) {
        hawknl::SetError(NL_SYSTEM_ERROR);
        return NL_FALSE;
    }
    if (status) *status = result;
    return NL_TRUE;
}

NLint htMutexInit(HTmutex* mutex) {
    if (!mutex) return static_cast<NLint>(NL_NULL_POINTER);
    auto* record = new (std::nothrow) HtMutexRecord;
    if (!record) {
        hawknl::SetError(NL_OUT_OF_MEMORY);
        return static_cast<NLint>(NL_OUT_OF_MEMORY);
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // With the error-checking type, a relock by the owner fails with EDEADLK and an unlock by a
    // non-owner fails with EPERM, instead of deadlocking or being undefined; lock and unlock turn
    // these into NL_MUTEX_RECURSION and NL_MUTEX_OWNER.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    const int rc = pthread_mutex_init(&record->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (rc != 0) {
        delete record;
        hawknl::SetError(NL_SYSTEM_ERROR);
        return static_cast<NLint>(NL_SYSTEM_ERROR);
    }
    *mutex = record;
    return 0;
}

NLint htMutexLock(HTmutex* mutex) {
    if (!mutex || !*mutex) {
        hawknl::SetError(NL_NULL_POINTER);
        return static_cast<NLint>(NL_NULL_POINTER);
    }
    const int rc = pthread_mutex_lock(&(*mutex)->mutex);
    if (rc == 0) return 0;
    const NLenum error = rc == EDEADLK ? NL_MUTEX_RECURSION : NL_SYSTEM_ERROR;
    hawknl::SetError(error);
    return static_cast<NLint>(error);
}

NLint htMutexUnlock(HTmutex* mutex) {
    if (!mutex || !*mutex) {
        hawknl::SetError(NL_NULL_POINTER);
        return static_cast<NLint>(NL_NULL_POINTER);
    }
    const int rc = pthread_mutex_unlock(&(*mutex)->mutex);
    if (rc == 0) return 0;
    const NLenum error = rc == EPERM ? NL_MUTEX_OWNER : NL_SYSTEM_ERROR;
    hawknl::SetError(error);
    return static_cast<NLint>(error);
}

// Clearing *mutex makes a second destroy a no-op, and makes later lock or unlock calls report
// NL_NULL_POINTER.
void htMutexDestroy(HTmutex* mutex) {
    if (!mutex || !*mutex) return;
    pthread_mutex_destroy(&(*mutex)->mutex);
    delete *mutex;
    *mutex = nullptr;
}
