#pragma once
// A condition that ends the whole run. Thrown where it arises and caught by
// the run driver, which restores the start location and ends with the code.

namespace tolvane {

struct FatalExit {
    int code;
};

}  // namespace tolvane
