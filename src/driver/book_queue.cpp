#include "driver/book_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "driver/book_pipeline.h"
#include "driver/parallel_for.h"
#include "driver/run_context.h"
#include "driver/run_index.h"
#include "driver/update_stamp.h"
#include "log/book_report.h"
#include "log/progress_line.h"
#include "resindex/book_discovery.h"

namespace tolvane {

namespace {

// How many books a thread may start beyond the one taken in next. Finished
// reports wait for their turn holding only text, and this bounds how many do.
// Within that window the largest book startable is started first.
constexpr size_t booksAheadPerThread = 4;
constexpr size_t noBook = static_cast<size_t>(-1);

// "[n/count] path": how the console names a book of the run.
std::string bookLabel(size_t n, size_t count, const std::string& path) {
    char number[48];
    std::snprintf(number, sizeof number, "[%zu/%zu] ", n + 1, count);
    return number + path;
}

ProgressLine progressOf(RunContext& runContext, const std::vector<BookTask>& tasks) {
    uint64_t bytes = 0;
    for (const BookTask& task : tasks) bytes += task.size;
    return ProgressLine(runContext.console, tasks.size(), bytes);
}

void count(BookTally& tally, bool converted, bool upToDate, LibraryBook&& line, bool modern) {
    if (!converted) {
        ++tally.skipped;
        return;
    }
    if (upToDate) ++tally.upToDate;
    else ++tally.converted;
    if (modern) tally.library.push_back(std::move(line));
}

// With -u, every book whose folder is up to date, as its stamp describes
// it: looked at on `jobs` threads before any book converts, so that these
// books cost the threads of the queue nothing. While the last update run's
// stamp holds, a book's stamp is known by its size, times and identity
// alone.
using UpToDateBooks = std::vector<std::optional<StampedBook>>;

// With -M in a directory run, the library's search needs the words of a book
// it does not convert: a folder whose words file is gone is converted again.
bool holdsLibraryWords(const RunContext& runContext, const std::string& folder, const StampedBook& book) {
    if (!runContext.settings.modern || !runContext.settings.batchMode) return true;
    files::FileStat stat;
    return !book.shelf.wordsDigest.empty() && files::fileStat(folder + "/" + libraryWordsName, stat);
}

UpToDateBooks findUpToDateFolders(RunContext& runContext, const std::vector<BookTask>& tasks, unsigned jobs) {
    UpToDateBooks books(tasks.size());
    std::atomic<size_t> asLastRunLeftThem{0};
    std::unordered_map<std::string_view, const StampedBook*> lastRun;
    if (runContext.lastRunHolds())
        for (const StampedBook& book : runContext.lastRun->books) lastRun.emplace(book.outputDir, &book);
    forEachOnThreads(tasks.size(), jobs, [&](size_t n) {
        const BookTask& task = tasks[n];
        try {
            auto last = lastRun.find(task.outputDir);
            auto book = runContext.bookStats.find(task.path);
            files::FileStat stampStat;
            // A book written within the last seconds may be written again
            // unseen: it is looked at by its bytes.
            if (last != lastRun.end() && book != runContext.bookStats.end() && book->second == last->second->bookStat &&
                statIsSettled(book->second, runContext.clock()) &&
                files::fileStat(task.outputDir + "/" + updateStampName, stampStat) &&
                stampStat == last->second->stampStat) {
                if (!holdsLibraryWords(runContext, task.outputDir, *last->second)) return;
                books[n] = *last->second;
                ++asLastRunLeftThem;
                return;
            }
            UpdateStamp stamp;
            bool refresh = false;
            if (!folderIsUpToDate(runContext, task.outputDir, task.folderName, task.path, stamp, &refresh, &stampStat))
                return;
            if (!holdsLibraryWords(runContext, task.outputDir, stampedBookOf(task.outputDir, stamp, stampStat))) return;
            if (refresh) {
                std::optional<files::FileStat> written = refreshUpdateStamp(task.outputDir, stamp);
                if (!written) return;  // the book is converted instead
                stampStat = *written;
            }
            books[n] = stampedBookOf(task.outputDir, stamp, stampStat);
        } catch (const std::bad_alloc&) {
            // The book is converted instead.
        }
    });
    runContext.booksAsLastRunLeftThem = asLastRunLeftThem;
    return books;
}

// Keeps the book's folder as this update run leaves it, for the run's stamp;
// a converted book as the stamp it wrote describes it.
void noteStampedBook(RunContext& runContext, const BookTask& task, const std::optional<StampedBook>& upToDate,
                     bool converted) {
    if (!runContext.settings.update) return;
    auto bookStat = runContext.bookStats.find(task.path);
    if (bookStat == runContext.bookStats.end()) return;  // the run stamp is not written
    std::optional<StampedBook> book = upToDate;
    if (!book && converted) book = readStampedBook(task.outputDir);
    if (!book) return;
    book->bookStat = bookStat->second;
    runContext.stampedBooks.push_back(std::move(*book));
}

struct BookOutcome {
    std::unique_ptr<BookReport> report;
    bool converted = false;
    LibraryBook libraryLine;     // with -M, once the book is converted
    std::exception_ptr failure;  // what ended the run, if the book did
    bool done = false;
};

// The outcome of a book whose folder is up to date, made on this thread.
BookOutcome upToDateOutcome(const RunContext& runContext, const BookTask& task, const std::string& label,
                            const StampedBook& stamp) {
    BookOutcome outcome;
    outcome.report = std::make_unique<BookReport>(bookConsole(runContext).collectingCopy());
    outcome.report->label = label;
    outcome.report->console.print("%s\n", label.c_str());
    reportUpToDateBook(*outcome.report, task.folderName, stamp,
                       runContext.settings.modern ? &outcome.libraryLine : nullptr);
    outcome.converted = true;
    outcome.done = true;
    return outcome;
}

BookTally convertOneByOne(RunContext& runContext, const std::vector<BookTask>& tasks, const UpToDateBooks& stamps) {
    BookTally tally;
    ProgressLine progress = progressOf(runContext, tasks);
    for (size_t n = 0; n < tasks.size(); ++n) {
        const std::string label = bookLabel(n, tasks.size(), tasks[n].path);
        progress.erase();
        LibraryBook line;
        bool upToDate = false;
        bool converted = true;
        if (n < stamps.size() && stamps[n]) {
            BookOutcome outcome = upToDateOutcome(runContext, tasks[n], label, *stamps[n]);
            completeBookReport(*outcome.report, runContext, runContext.carriedStats);
            takeInReport(runContext, *outcome.report);
            line = std::move(outcome.libraryLine);
            upToDate = true;
        } else {
            if (!runContext.settings.quietConsole) runContext.console.print("%s\n", label.c_str());
            converted = convertBook(runContext, tasks[n].path, tasks[n].outputDir,
                                    runContext.settings.modern ? &line : nullptr, label, &upToDate);
        }
        noteStampedBook(runContext, tasks[n], n < stamps.size() ? stamps[n] : std::nullopt, converted);
        count(tally, converted, upToDate, std::move(line), runContext.settings.modern);
        progress.bookDone(tasks[n].size);
        progress.draw();
    }
    progress.erase();
    return tally;
}

// The books handed to the threads in book order, and their outcomes taken
// back in book order. The threads only read the run.
class BookQueue {
public:
    // The books of `stamps` are up to date: no thread starts them, and each
    // is taken in from its stamp.
    BookQueue(const RunContext& runContext, const std::vector<BookTask>& tasks, const UpToDateBooks& stamps)
        : runContext_(runContext),
          tasks_(tasks),
          stamps_(stamps),
          outcomes_(tasks.size()),
          sameFolderBefore_(tasks.size(), noBook),
          started_(tasks.size(), false),
          toConvertBefore_(tasks.size() + 1, 0) {
        std::unordered_map<std::string_view, size_t> lastWithFolder;
        for (size_t n = 0; n < tasks.size(); ++n) {
            auto [last, first] = lastWithFolder.try_emplace(tasks[n].outputDir, n);
            if (!first) sameFolderBefore_[n] = std::exchange(last->second, n);
            const bool upToDate = isUpToDate(n);
            if (upToDate) started_[n] = outcomes_[n].done = true;
            toConvertBefore_[n + 1] = toConvertBefore_[n] + (upToDate ? 0 : 1);
        }
        while (firstUnstarted_ < tasks.size() && started_[firstUnstarted_]) ++firstUnstarted_;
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
        // An up-to-date book moves no window and frees no folder: the
        // threads need not hear of it, which in a folder of thousands of
        // settled books saves waking them for each.
        if (isUpToDate(n))
            return upToDateOutcome(runContext_, tasks_[n], bookLabel(n, tasks_.size(), tasks_[n].path), *stamps_[n]);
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
    bool isUpToDate(size_t n) const { return n < stamps_.size() && stamps_[n]; }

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
    // waits for it, as it would one after another. noBook when none. The
    // window counts the books to convert only: an up-to-date book holds no
    // report while it waits to be taken in.
    size_t startable() const {
        const size_t limit = toConvertBefore_[takenIn_] + window_;
        size_t best = noBook;
        for (size_t n = firstUnstarted_; n < tasks_.size() && toConvertBefore_[n] < limit; ++n) {
            if (started_[n]) continue;
            const size_t earlier = sameFolderBefore_[n];
            if (earlier != noBook && !outcomes_[earlier].done) continue;
            if (best == noBook || tasks_[n].size > tasks_[best].size) best = n;
        }
        return best;
    }

    BookOutcome convert(size_t n) {
        BookOutcome outcome;
        outcome.report = std::make_unique<BookReport>(bookConsole(runContext_).collectingCopy());
        BookReport& report = *outcome.report;
        report.label = bookLabel(n, tasks_.size(), tasks_[n].path);
        report.console.print("%s\n", report.label.c_str());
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
    const UpToDateBooks& stamps_;
    std::vector<BookOutcome> outcomes_;
    std::vector<size_t> sameFolderBefore_;  // the last earlier book with the same folder
    std::vector<bool> started_;
    std::vector<size_t> toConvertBefore_;  // [n]: the books to convert among the first n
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
    UpToDateBooks stamps;
    if (runContext.settings.update) {
        stamps = findUpToDateFolders(runContext, tasks, jobs);
        // A book to convert needs the index, which the run may have taken
        // from the last run's stamp without building it.
        if (std::find(stamps.begin(), stamps.end(), std::nullopt) != stamps.end()) ensureRunIndex(runContext);
    }
    unsigned threads = static_cast<unsigned>(std::min<size_t>(jobs, tasks.size()));
    if (threads <= 1) return convertOneByOne(runContext, tasks, stamps);
    BookQueue queue(runContext, tasks, stamps);
    if (!queue.start(threads)) return convertOneByOne(runContext, tasks, stamps);
    BookTally tally;
    ProgressLine progress = progressOf(runContext, tasks);
    for (size_t n = 0; n < tasks.size(); ++n) {
        BookOutcome outcome = queue.take(n);
        BookReport& report = *outcome.report;
        completeBookReport(report, runContext, runContext.carriedStats);
        progress.erase();
        takeInReport(runContext, report);
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        noteStampedBook(runContext, tasks[n], n < stamps.size() ? stamps[n] : std::nullopt, outcome.converted);
        count(tally, outcome.converted, report.upToDate, std::move(outcome.libraryLine), runContext.settings.modern);
        progress.bookDone(tasks[n].size);
        progress.draw();
    }
    progress.erase();
    return tally;
}

}  // namespace tolvane
