#include "bitmap/picture_queue.h"

#include <new>
#include <system_error>

#include "bitmap/bitmap.h"

namespace tolvane {

namespace {

// Emptied holders of decoded pictures kept for the next ones, as the
// workspace keeps its own buffer: books hold hundreds of pictures.
constexpr size_t kSpareBitmaps = 2;

// Encoded files from this size on go to the cache in the encoder's buffer;
// smaller ones are copied, into memory the process has used before, and the
// encoder keeps its buffer.
constexpr size_t kHandOverBytes = size_t{1} << 20;

}  // namespace

struct PictureQueue::Job {
    OutputFolder* folder = nullptr;
    std::string name;
    uint64_t position = 0;
    std::unique_ptr<DecodedBitmap> bitmap;
    size_t bytes = 0;  // counted against maxBytes_
    // Set by the thread.
    bool done = false;
    ByteBuffer png;  // the encoded file, when the cache can keep it
};

PictureQueue::PictureQueue(size_t maxBytes) : maxBytes_(maxBytes) {}

PictureQueue::~PictureQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool PictureQueue::startThread() {
    if (thread_.joinable()) return true;
    if (threadFailed_) return false;
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        threadFailed_ = true;
    }
    return !threadFailed_;
}

DecodedBitmap* PictureQueue::submit(OutputFolder& folder, const std::string& name, uint64_t position,
                                    DecodedBitmap& bitmap, PngCache& cache) {
    const size_t bytes = bitmap.staging.capacity();
    if (bytes > maxBytes_ || !startThread()) return nullptr;
    std::unique_ptr<Job> job;
    std::unique_ptr<DecodedBitmap> holder;
    try {
        job = std::make_unique<Job>();
        job->name = name;
        if (spares_.empty()) {
            holder = std::make_unique<DecodedBitmap>();
        } else {
            holder = std::move(spares_.back());
            spares_.pop_back();
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    holder->swapPicture(bitmap);
    DecodedBitmap* const picture = holder.get();
    job->folder = &folder;
    job->position = position;
    job->bitmap = std::move(holder);
    job->bytes = bytes;
    takeBackDone(cache, false);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (bytes_ == 0 || bytes_ + bytes <= maxBytes_) {
                bytes_ += bytes;
                if (bytes_ > peakBytes_) peakBytes_ = bytes_;
                jobs_.push_back(std::move(job));
                ++waiting_;
                break;
            }
        }
        takeBackDone(cache, true);
    }
    changed_.notify_all();
    return picture;
}

void PictureQueue::takeBack(bool waitForAll, PngCache& cache) {
    if (!waitForAll) {
        takeBackDone(cache, false);
        return;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (jobs_.empty()) return;
        }
        takeBackDone(cache, true);
    }
}

bool PictureQueue::failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

size_t PictureQueue::peakBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peakBytes_;
}

void PictureQueue::takeBackDone(PngCache& cache, bool waitForFirst) {
    std::vector<std::unique_ptr<Job>> finished;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waitForFirst) changed_.wait(lock, [&] { return jobs_.empty() || jobs_.front()->done; });
        while (!jobs_.empty() && jobs_.front()->done) {
            bytes_ -= jobs_.front()->bytes;
            finished.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
        }
    }
    for (std::unique_ptr<Job>& job : finished) {
        if (job->png.length() > 0) cache.keep(job->position, job->bitmap->cx, job->bitmap->cy, std::move(job->png));
        if (spares_.size() < kSpareBitmaps && job->bitmap->staging.capacity() <= BitmapWorkspace::kKeptBytes) {
            job->bitmap->reset();
            spares_.push_back(std::move(job->bitmap));
        }
    }
}

void PictureQueue::work() {
    BitmapWorkspace encoder;  // only its PNG buffers are used
    // A large picture takes a second thread for compressing: the page
    // thread decodes while this one encodes, so only a large one is left
    // to wait for.
    encoder.png.helperThread = true;
    for (;;) {
        Job* job;
        bool skip;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || waiting_ > 0; });
            if (waiting_ == 0) return;
            job = jobs_[jobs_.size() - waiting_].get();
            --waiting_;
            skip = failed_;  // the book is converted again anyway
        }
        bool written = skip || encodeAndWrite(*job, encoder);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!written) failed_ = true;
            bytes_ += job->png.length();
            job->bytes += job->png.length();
            job->done = true;
        }
        changed_.notify_all();
    }
}

// Encodes the picture and writes its file as the page thread would; false
// when it could not be encoded or its file could not be written completely.
bool PictureQueue::encodeAndWrite(Job& job, BitmapWorkspace& encoder) {
    bool encoded = encodeBitmapPng(job.bitmap->pixels(), encoder);
    // Rows given up on half decoded make no picture worth a file.
    if (job.bitmap->rowsReady && job.bitmap->rowsReady->abandoned()) encoded = false;
    ByteBuffer& file = encoder.png.file;
    if (encoded && file.length() + PngCache::kEntryCost <= PngCache::kMaxBytes) {
        if (file.length() >= kHandOverBytes) {
            // A copy this large would take fresh pages from the system; the
            // cache takes the encoder's buffer instead, and the next picture
            // is encoded into a new one.
            job.png = std::move(file);
            job.png.shrinkToFit();
            file = ByteBuffer();
        } else {
            job.png = ByteBuffer(file.length());  // exactly the file: the cache counts its bytes
            if (job.png.append(file.data(), file.length()) != file.length()) job.png.release();
        }
    }
    const ByteBuffer& png = job.png.length() > 0 ? job.png : file;
    bool written =
        encoded && writePngFile(*job.folder, job.name.c_str(), png.data(), png.length()).failure == PngFailure::none;
    encoder.trim();
    return written;
}

}  // namespace tolvane
