#pragma once
// Encodes and writes a book's pictures on a thread of their own, so that the
// pages go on while a picture is filtered, compressed and written.
//
// The page thread still decodes each picture (its warnings land where they
// always did) and writes its tag as for a picture that was written. Whether
// a picture could be encoded and written is known only later; when one
// could not, failed() says so, and the book is converted again one thing at
// a time, so that its pages, warnings and files are those of a conversion
// that wrote every picture before going on.
//
// Memory is bounded: a picture is handed in only while the pictures in the
// queue, with the encoded files of those finished, hold at most maxBytes
// with it; a finished picture's file (kept for the cache) waits only until
// the page thread hands in its next picture or shows one again.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tolvane {

struct DecodedBitmap;
class OutputFolder;
class PngCache;

class PictureQueue {
public:
    // maxBytes: what the pictures in the queue may hold together; a picture
    // larger than that alone is not taken.
    explicit PictureQueue(size_t maxBytes = kDefaultMaxBytes);
    // Waits until every picture handed in is written.
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    static constexpr size_t kDefaultMaxBytes = size_t{16} << 20;

    // Takes the decoded picture out of `bitmap` (which is left empty, with
    // its LZW tables) to be encoded and written as `name` in `folder`;
    // `position` is its record's place in the book. Waits while the queue is
    // full. Gives where the picture is now: a picture handed in with its
    // rowsReady set still gets its rows there. nullptr when the picture is
    // too large for the queue or no thread can be had: `bitmap` is then
    // untouched, for the caller to write itself.
    DecodedBitmap* submit(OutputFolder& folder, const std::string& name, uint64_t position, DecodedBitmap& bitmap,
                          PngCache& cache);

    // The pictures handed in or decoded before: only these can be in the
    // cache, so only for these need the cache be brought up to date first.
    void noteShown(uint64_t position) { shown_.insert(position); }
    bool shownBefore(uint64_t position) const { return shown_.count(position) != 0; }

    // Takes back what the thread has finished, in the order handed in: each
    // encoded file goes into the cache as it would have when its picture was
    // written. waitForAll: first waits until every picture is finished.
    void takeBack(bool waitForAll, PngCache& cache);

    // True once a picture could not be encoded or its file could not be
    // written completely: the pages tell otherwise.
    bool failed();

    // The most bytes the queue has held at once when a picture was handed
    // in, that picture included (for tests).
    size_t peakBytes();

private:
    struct Job;
    void work();
    static bool encodeAndWrite(Job& job, struct BitmapWorkspace& encoder);
    void takeBackDone(PngCache& cache, bool waitForFirst);
    bool startThread();

    const size_t maxBytes_;
    std::thread thread_;
    bool threadFailed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> jobs_;  // in the order handed in
    size_t waiting_ = 0;                     // jobs at the back not yet started
    size_t bytes_ = 0;                       // held by the jobs
    size_t peakBytes_ = 0;
    bool failed_ = false;
    bool stopping_ = false;

    // Only the page thread uses these.
    std::unordered_set<uint64_t> shown_;
    std::vector<std::unique_ptr<DecodedBitmap>> spares_;
};

}  // namespace tolvane
