// What a claim on a file is on every system; posix/ and windows/ take and release the lock.

#include "platform/platform.h"

namespace pagewell::platform {

FileClaim::FileClaim(FileClaim&& other) noexcept : handle_(other.handle_) {
    other.handle_ = invalid_handle;
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = invalid_handle;
    }
    return *this;
}

FileClaim::~FileClaim() {
    release();
}

}  // namespace pagewell::platform
