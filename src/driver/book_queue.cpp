#include "driver/book_queue.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver/book_pipeline.h"
#include "driver/run_context.h"
#include "log/book_report.h"

namespace tolvane {

namespace {

// How many books a thread may start beyond the one taken in next. Finished
// reports wait for their turn holding only text, and this bounds how many do.
// Within that window the largest book startable is started first.
constexpr size_t booksAheadPerThread = 4;
constexpr size_t noBook = static_cast<size_t>(-1);

void printBookLine(Console& console, size_t n, size_t count, const std::string& path) {
    console.print("[%d/%d] %s\n", static_cast<int>(n + 1), static_cast<int>(count), path.c_str());
}

BookTally convertOneByOne(RunContext& runContext, const std::vector<BookTask>& tasks) {
    BookTally tally;
    for (size_t n = 0; n < tasks.size(); ++n) {
        printBookLine(runContext.console, n, tasks.size(), tasks[n].path);
        LibraryBook line;
        if (convertBook(runContext, tasks[n].path, tasks[n].outputDir, runContext.settings.modern ? &line : nullptr)) {
            ++tally.converted;
            if (runContext.settings.modern) tally.library.push_back(std::move(line));
        } else {
            ++tally.skipped;
        }
    }
    return tally;
}

struct BookOutcome {
    std::unique_ptr<BookReport> report;
    bool converted = false;
    LibraryBook libraryLine;     // with -M, once the book is converted
    std::exception_ptr failure;  // what ended the run, if the book did
    bool done = false;
};

// The books handed to the threads in book order, and their outcomes taken
// back in book order. The threads only read the run.
class BookQueue {
public:
    BookQueue(const RunContext& runContext, const std::vector<BookTask>& tasks)
        : runContext_(runContext),
          tasks_(tasks),
          outcomes_(tasks.size()),
          sameFolderBefore_(tasks.size(), noBook),
          started_(tasks.size(), false) {
        for (size_t n = 0; n < tasks.size(); ++n)
            for (size_t earlier = n; earlier-- > 0;)
                if (tasks[earlier].outputDir == tasks[n].outputDir) {
                    sameFolderBefore_[n] = earlier;
                    break;
                }
    }
    ~BookQueue() { stopAndJoin(); }
    BookQueue(const BookQueue&) = delete;
    BookQueue& operator=(const BookQueue&) = delete;

    // Starts up to `threads` threads; false when not even one could start.
    bool start(unsigned threads) {
        window_ = booksAheadPerThread * threads;
        for (unsigned t = 0; t < threads; ++t) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return !threads_.empty();
    }

    // Waits until book n is done and hands over its outcome.
    BookOutcome take(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return outcomes_[n].done; });
        BookOutcome outcome = std::move(outcomes_[n]);
        outcomes_[n].done = true;  // a later book with its folder may start
        takenIn_ = n + 1;
        if (outcome.failure) stopped_ = true;
        lock.unlock();
        changed_.notify_all();
        return outcome;
    }

private:
    void work() {
        for (;;) {
            size_t n;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock,
                              [&] { return stopped_ || firstUnstarted_ >= tasks_.size() || startable() != noBook; });
                if (stopped_ || firstUnstarted_ >= tasks_.size()) return;
                n = startable();
                started_[n] = true;
                while (firstUnstarted_ < tasks_.size() && started_[firstUnstarted_]) ++firstUnstarted_;
            }
            BookOutcome outcome = convert(n);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (outcome.failure) stopped_ = true;
                outcomes_[n] = std::move(outcome);
            }
            changed_.notify_all();
        }
    }

    // The largest book not started within the window, the first of equals,
    // that may start now: a book writing into the folder of an earlier one
    // waits for it, as it would one after another. noBook when none.
    size_t startable() const {
        const size_t end = std::min(tasks_.size(), takenIn_ + window_);
        size_t best = noBook;
        for (size_t n = firstUnstarted_; n < end; ++n) {
            if (started_[n]) continue;
            const size_t earlier = sameFolderBefore_[n];
            if (earlier != noBook && !outcomes_[earlier].done) continue;
            if (best == noBook || tasks_[n].size > tasks_[best].size) best = n;
        }
        return best;
    }

    BookOutcome convert(size_t n) {
        BookOutcome outcome;
        outcome.report = std::make_unique<BookReport>(Console::collecting(runContext_.console.isTerminal()));
        BookReport& report = *outcome.report;
        printBookLine(report.console, n, tasks_.size(), tasks_[n].path);
        try {
            outcome.converted = convertBookWith(report, runContext_, tasks_[n].path, tasks_[n].outputDir,
                                                runContext_.settings.modern ? &outcome.libraryLine : nullptr);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        outcome.done = true;
        return outcome;
    }

    void stopAndJoin() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        // Books converted after the one that ended the run are not taken
        // in: their log text is not written either.
        for (BookOutcome& outcome : outcomes_)
            if (outcome.report) outcome.report->log.abandonLog();
    }

    const RunContext& runContext_;
    const std::vector<BookTask>& tasks_;
    std::vector<BookOutcome> outcomes_;
    std::vector<size_t> sameFolderBefore_;  // the last earlier book with the same folder
    std::vector<bool> started_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t firstUnstarted_ = 0;
    size_t takenIn_ = 0;  // books taken in so far
    size_t window_ = 0;
    bool stopped_ = false;
};

}  // namespace

BookTally convertBooks(RunContext& runContext, const std::vector<BookTask>& tasks, unsigned jobs) {
    unsigned threads = static_cast<unsigned>(std::min<size_t>(jobs, tasks.size()));
    if (threads <= 1) return convertOneByOne(runContext, tasks);
    BookQueue queue(runContext, tasks);
    if (!queue.start(threads)) return convertOneByOne(runContext, tasks);
    BookTally tally;
    for (size_t n = 0; n < tasks.size(); ++n) {
        BookOutcome outcome = queue.take(n);
        BookReport& report = *outcome.report;
        completeBookReport(report, runContext, runContext.carriedStats);
        takeInReport(runContext, report);
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        if (!outcome.converted) {
            ++tally.skipped;
            continue;
        }
        ++tally.converted;
        if (runContext.settings.modern) tally.library.push_back(std::move(outcome.libraryLine));
    }
    return tally;
}

}  // namespace tolvane
