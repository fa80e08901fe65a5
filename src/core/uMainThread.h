#pragma once
#include <functional>
#include <source_location>

// The enter-main-thread bracket: a worker thread that calls RunInMainThread blocks until the
// main (window) thread has run the block; on the main thread the block runs at once.
// The model has no locks, so every worker touches it only through here.
//
// A worker that was asked to end (QThread::requestInterruption) never blocks on the bracket:
// it does not enter it, and one that waits gives up as soon as it is asked, unless the main
// thread has already taken the block up. So a main thread that stops a worker may wait for it
// without serving the bracket. Returns whether the block ran.
bool IsMainThread();
bool RunInMainThread(const std::function<void()>& block);

// At the top of every operation that changes the model, the controller or the contact tree:
// ends the program with the caller's name when it runs on another thread than the main one,
// so a worker that touches them outside the bracket is caught in testing. Debug and sanitizer
// builds only; compiled out in release builds.
#if defined(NDEBUG) && !defined(TAQ_CHECK_THREADS)
inline void AssertInMainThread() {}
#else
void AssertInMainThread(std::source_location where = std::source_location::current());
#endif
