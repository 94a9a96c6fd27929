// The runtime core's start-up and exit order: its global objects (named functions, line cache,
// file channels, INI store, command line) are built in one fixed order by one function, each
// registering its exit clean-up, so the clean-ups run in the reverse order. The objects live in
// CoreGlobal storage, which C++ neither constructs nor destroys on its own, so neither the order
// of static initialisers across files nor the order of destructors at exit can reorder them.
#pragma once

#include <new>

// The core's separate growable array, which nothing reads: built and its release registered.
// The system's static set-up calls it before RuntimeCoreStaticInit. Runs once.
void RuntimeCoreGrowArrayInit();

// Builds the core's tables in order and registers for process exit, in this order:
// ReleaseNamedFunctions, FlushLineCache, CloseAllChannels, ReleaseIniStore, ReleaseCommandLine
// (so they run in the reverse). Runs once; later calls do nothing. A use of any core global
// before the system's static set-up reaches it runs both set-ups at that moment.
void RuntimeCoreStaticInit();

// Writes a changed INI store back, closes every open file channel and writes a changed line file
// back, in the order of the exit clean-ups. The engine's shutdown calls it: at a normal end the
// process is replaced before the exit clean-ups run. False when any of it failed.
bool FlushCoreFiles();

// Storage for one of the core's global objects. The object is built by the core's set-up, on
// first use at the latest, and never destroyed: the exit clean-ups empty it and it stays usable.
template <typename T>
class CoreGlobal {
public:
    constexpr CoreGlobal() = default;
    CoreGlobal(const CoreGlobal&) = delete;
    CoreGlobal& operator=(const CoreGlobal&) = delete;

    T* operator->() { return &Get(); }
    T& operator*() { return Get(); }
    T& Get() {
        if (!built_) {
            RuntimeCoreGrowArrayInit();
            RuntimeCoreStaticInit();
        }
        return *Object();
    }

    // Builds the object when it is not built yet (the set-up's step).
    void Build() {
        if (built_) return;
        new (storage_) T();
        built_ = true;
    }
    // Destroys the object and builds an empty one in its place.
    void Rebuild() {
        Object()->~T();
        new (storage_) T();
        built_ = true;
    }

private:
    T* Object() { return std::launder(reinterpret_cast<T*>(storage_)); }

    alignas(T) unsigned char storage_[sizeof(T)] = {};
    bool built_ = false;
};
