#pragma once
// Spreads many small, independent pieces of work (looking at the files of
// thousands of books) over a few threads.

#include <cstddef>
#include <functional>

namespace tolvane {

// Calls work(n) for every n below count, on up to `threads` threads, this
// one among them, each taking the next n; returns when every call has. work
// must not throw. With one thread, or when no other thread can start, every
// call is made on this thread.
void forEachOnThreads(size_t count, unsigned threads, const std::function<void(size_t)>& work);

}  // namespace tolvane
