#pragma once
// A condition that ends the whole run. Thrown where it arises and caught by
// the run driver, which ends the run with the code.

namespace tolvane {

struct FatalExit {
    int code;
};

}  // namespace tolvane
