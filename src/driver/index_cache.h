#pragma once
// What each book of the resource folder gave the cross-book index, kept at
// the output root by an update run (-u) of a folder, "tolvane-index.cache":
// when a book changed, the next update run reads that book again and takes
// the others from here, by their sizes, times and file identities, instead
// of reading every book of the folder to build the index. It holds for one
// version and build, resource folder and -c; an entry holds while its book
// is as it was.

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/files.h"
#include "resindex/resource_index.h"

namespace tolvane {

struct RunContext;

inline constexpr const char* indexCacheName = "tolvane-index.cache";

class IndexCache : public ResourceIndex::PartKeeper {
public:
    // Reads the cache of the output root, if it holds for this run.
    explicit IndexCache(const RunContext& runContext);

    const std::string* keptPart(const std::string& path) const override;
    void keep(const std::string& path, std::string part) override;

    // Writes what this run's index was made from, for the books whose times
    // can tell a later write. A cache that cannot be written only costs the
    // next run a read of every book.
    void save() const;

private:
    struct Entry {
        files::FileStat stat;
        std::string part;
    };
    std::string header() const;

    const RunContext& runContext_;
    std::unordered_map<std::string, Entry> kept_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> fresh_;  // what this run's books gave
};

}  // namespace tolvane
