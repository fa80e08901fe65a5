#pragma once
#include <functional>

// The enter-main-thread bracket: a worker thread that calls RunInMainThread blocks until the
// main (window) thread has run the block; on the main thread the block runs at once.
// The model has no locks, so every worker touches it only through here.
bool IsMainThread();
void RunInMainThread(const std::function<void()>& block);
