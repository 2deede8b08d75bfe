/*
 * Carries each book's index part from one run to the next in one text file. The constructor loads
 * that file whole or not at all, keptPart() hands out parts whose book still has the same stat,
 * and keep() collects parts made anew. save() merges both into a new file; it reads fresh_ without
 * the lock, so it must run after the last keep().
 */
#include "driver/index_cache.h"

#include "driver/run_context.h"
#include "driver/run_index.h"
#include "driver/stamp_text.h"
#include "driver/update_stamp.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

using namespace stamp_text;

constexpr std::string_view formatLine = "tolvane index cache 2\n";

}  // namespace

// Ends in a line feed so that the constructor's prefix test compares the last number whole: code
// page 85 would otherwise match 850.
std::string IndexCache::header() const {
    const Settings& s = runContext_.settings;
    return "for " + word(TOLVANE_VERSION) + " " + word(runContext_.buildTime) + " " + word(s.resourceDir) + " " +
        std::to_string(s.commandLineCodePage()) + "\n";
}

IndexCache::IndexCache(const RunContext& runContext) : runContext_(runContext) {
    std::string text;
    if (!files::readSmallFile(outputRoot(runContext) + "/" + indexCacheName, text)) return;
    std::optional<std::string_view> lines = checkedLines(text, formatLine);
    const std::string head = header();
    if (!lines || !lines->starts_with(head)) return;
    // Each book: a line "book <path> <stat> <length>", then its part, which
    // only the index reads, as it is, and a line feed.
    std::unordered_map<std::string, Entry> kept;
    for (std::string_view rest = lines->substr(head.size()); !rest.empty();) {
        const size_t end = rest.find('\n');
        Words w;
        std::string path;
        Entry entry;
        size_t length = 0;
        if (end == std::string_view::npos || !splitWords(rest.substr(0, end), w) || w.n != 6 || w[0] != "book" ||
            !unword(w[1], path) || !readStatWords(w, 2, entry.stat) || !number(w[5], length) ||
            rest.size() - end - 1 < length + 1 || rest[end + 1 + length] != '\n')
            return;
        entry.part = rest.substr(end + 1, length);
        kept.emplace(std::move(path), std::move(entry));
        // Drops the line, its line feed, the part and the closing line feed: 40 characters with a
        // 10-byte part make 40 + 10 + 2 = 52.
        rest.remove_prefix(end + length + 2);
    }
    // Reached only when every entry parsed; a bad one returns earlier and leaves kept_ empty.
    kept_ = std::move(kept);
}

// The pointer leads into kept_, which stays unchanged after construction, so it lasts as long as
// the cache and needs no lock.
const std::string* IndexCache::keptPart(const std::string& path) const {
    auto found = kept_.find(path);
    if (found == kept_.end()) return nullptr;
    auto now = runContext_.bookStats.find(path);
    if (now == runContext_.bookStats.end() || now->second != found->second.stat ||
        !statIsSettled(now->second, runContext_.clock()))
        return nullptr;
    return &found->second.part;
}

void IndexCache::keep(const std::string& path, std::string part) {
    std::lock_guard<std::mutex> lock(mutex_);
    fresh_[path] = std::move(part);
}

void IndexCache::save() const {
    std::string text(formatLine);
    text += header();
    const int64_t now = runContext_.clock();
    for (const auto& [path, stat] : runContext_.bookStats) {
        if (!statIsSettled(stat, now)) continue;
        const std::string* part = nullptr;
        // A part made in this run wins over a kept one; a book with neither is left out.
        if (auto fresh = fresh_.find(path); fresh != fresh_.end()) part = &fresh->second;
        else if (auto kept = kept_.find(path); kept != kept_.end() && kept->second.stat == stat)
            part = &kept->second.part;
        if (!part) continue;
        text += "book " + word(path) + " " + statWords(stat) + " " + std::to_string(part->size()) + "\n";
        text += *part;
        text += '\n';
    }
    addCheck(text);
    writeStampFile(outputRoot(runContext_), indexCacheName, text);
}

}  // namespace tolvane
