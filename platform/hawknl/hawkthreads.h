// The HawkThreads calling interface over POSIX threads: threads (detached or joinable) and
// error-checking mutexes. Failures set the calling thread's nlGetError.
#pragma once

#include "platform/hawknl/nl.h"

typedef void* (*HThreadFunc)(void* data);
struct HtThread;
// A thread handle; null when the thread could not be created. Detached threads all share one
// handle that stands for "started".
typedef HtThread* HThreadID;

struct HtMutexRecord;
typedef HtMutexRecord* HTmutex;

HThreadID htThreadCreate(HThreadFunc func, void* data, NLboolean joinable);
// Waits for a joinable thread, stores its result in `status` when given, frees the handle.
NLboolean htThreadJoin(HThreadID thread, void** status);

// Mutexes: 0 on success; otherwise the error (NL_MUTEX_RECURSION when the caller already holds
// it, NL_MUTEX_OWNER when it unlocks a mutex it does not hold, NL_NULL_POINTER, NL_OUT_OF_MEMORY).
NLint htMutexInit(HTmutex* mutex);
NLint htMutexLock(HTmutex* mutex);
NLint htMutexUnlock(HTmutex* mutex);
void htMutexDestroy(HTmutex* mutex);
