/*
 * Turns a `load` function into a libzip source: a state object on the heap and one callback that
 * answers libzip's commands. A size query or an open makes the callback run `load` and hold the
 * string, reads copy it out piece by piece, and a close drops it but keeps the size. Errors go two
 * ways: a code in the state for libzip, and the exception itself in the caller's `failure`. Once
 * the source exists, libzip owns the state and has it deleted through the callback.
 */
#include "exchange/zip_deferred_data.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace pagewell::exchange {

namespace {

struct DeferredData {
    DeferredData(std::function<std::string()> load_, std::exception_ptr& failure_)
        : load(std::move(load_)), failure(failure_) {
        zip_error_init(&error);
    }
    ~DeferredData() { zip_error_fini(&error); }
    DeferredData(const DeferredData&) = delete;
    DeferredData& operator=(const DeferredData&) = delete;

    std::function<std::string()> load;
    // A reference to the caller's variable, which must outlive the source.
    std::exception_ptr& failure;
    zip_error_t error;
    std::optional<std::string> data;
    std::size_t read = 0;
    // Kept after the data is let go: libzip asks for the size again once it has read the entry.
    std::optional<zip_uint64_t> size;

    bool loaded() {
        // Data still held from the size query serves the open that follows, so `load` runs once
        // for both.
        if (data) return true;
        try {
            data = load();
            size = data->size();
            read = 0;
            return true;
        } catch (...) {
            if (!failure) failure = std::current_exception();
            zip_error_set(&error, ZIP_ER_READ, 0);
            return false;
        }
    }
    zip_int64_t unsupported() {
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
};

zip_int64_t command(void* state, void* buffer, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto& s = *static_cast<DeferredData*>(state);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        // libzip asks for the size before it opens the entry. Left unknown, it would make libzip
        // write the entry with Zip64 fields, so the data is read here already.
        case ZIP_SOURCE_STAT: {
            if (!s.size && !s.loaded()) return -1;
            auto* stat = static_cast<zip_stat_t*>(buffer);
            zip_stat_init(stat);
            stat->size = *s.size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            if (!s.loaded()) return -1;
            s.read = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            if (!s.data) return s.unsupported();  // read without being opened
            // With 100 bytes held and a 64-byte buffer, reads return 64, 36 and then 0, which
            // tells libzip that the data has ended.
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), s.data->size() - s.read);
            std::memcpy(buffer, s.data->data() + s.read, n);
            s.read += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            // Opening the entry again after this runs `load` a second time.
            s.data.reset();
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s.error, buffer, length);
        case ZIP_SOURCE_FREE:
            delete &s;
            return 0;
        default:
            return s.unsupported();
    }
}

}  // namespace

::zip_source* deferred_data(::zip* archive, std::function<std::string()> load, std::exception_ptr& failure) {
    auto* state = new DeferredData(std::move(load), failure);
    zip_source_t* source = zip_source_function(archive, command, state);
    // Without a source libzip never sends ZIP_SOURCE_FREE, so the state is deleted here.
    if (source == nullptr) delete state;
    return source;
}

}  // namespace pagewell::exchange
