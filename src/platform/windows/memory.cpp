#include "platform/platform.h"

namespace pagewell::platform {

void keep_freed_memory_for_reuse() {
    // The process heap keeps freed memory by its own rules.
}

}  // namespace pagewell::platform
