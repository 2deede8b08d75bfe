/*
 * Hands out the numbers below count through one shared atomic counter, so none is taken twice.
 */
#include "driver/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvane {

void forEachOnThreads(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto take = [&] {
        for (size_t n; (n = next.fetch_add(1)) < count;) work(n);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min<size_t>(threads, count); ++t) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break;
        }
    }
    take();
    // The helpers use the counter and work by reference, so they must finish before this returns.
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace tolvane
