/*
 * Implements two libzip sources as state objects driven by command callbacks: one writes the
 * archive's bytes to a file, the other supplies one entry's data on demand. Both states build on a
 * shared base with the code that libzip asks for and a reference to the caller's exception, where
 * the first failure stays. The file sink goes from begin-write through writes and seeks to a
 * commit or rollback; the entry source goes from a size query through open and reads to a close.
 * Once a source exists, libzip owns its state and has it deleted through the free command.
 */
#include "exchange/zip_sources.h"

#include "exchange/file_output.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

namespace pagewell::exchange {

namespace fs = std::filesystem;

namespace {

// The state both kinds of source share: libzip's error code and our own first error.
struct SourceState {
    explicit SourceState(std::exception_ptr& failure_) : failure(failure_) { zip_error_init(&error); }
    ~SourceState() { zip_error_fini(&error); }
    SourceState(const SourceState&) = delete;
    SourceState& operator=(const SourceState&) = delete;

    // Keeps `cause` (the first error only) and gives libzip `code`.
    zip_int64_t failed(std::exception_ptr cause, int code, int system_code = 0) {
        if (!failure) failure = std::move(cause);
        zip_error_set(&error, code, system_code);
        return -1;
    }
    zip_int64_t unsupported() {
        zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }

    zip_error_t error;
    // Belongs to the caller and must outlive the source, which may write to it until libzip frees
    // the state.
    std::exception_ptr& failure;
};

// --- the archive's file ---------------------------------------------------------------------

struct FileSink : SourceState {
    FileSink(fs::path file_, std::exception_ptr& failure_) : SourceState(failure_), file(std::move(file_)) {}

    fs::path file;
    std::ofstream out;

    zip_int64_t fail_file(const char* what) {
        // Saved first, because building the exception may change errno.
        const int system_code = errno;
        return failed(std::make_exception_ptr(file_error(what, file)), ZIP_ER_WRITE, system_code);
    }
};

// The read side presents an empty archive without touching the disk, while the write side works on
// `out`. To report a failure a handler returns -1, and libzip then fetches the reason from `error`
// with ZIP_SOURCE_ERROR.
zip_int64_t file_sink_command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& s = *static_cast<FileSink*>(state);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            // The list ends with -1. A command added to the switch must be added here too, since
            // libzip goes by this bitmap.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        // A new archive: libzip reads what is there first, and finds nothing.
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = 0;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_TELL:
            return 0;
        case ZIP_SOURCE_SEEK:
            // With a length and a position of 0, offset 0 is the one target accepted; anything
            // else sets the error and gives -1.
            return zip_source_seek_compute_offset(0, 0, data, length, &s.error) < 0 ? -1 : 0;

        case ZIP_SOURCE_BEGIN_WRITE:
            // Cleared so that a failure here does not report a code left by an earlier call.
            errno = 0;
            // An existing file is emptied at this point, so its old content is gone even if the
            // write is rolled back later.
            s.out.open(s.file, std::ios::binary | std::ios::trunc);
            return s.out ? 0 : s.fail_file("cannot open the file for writing");
        case ZIP_SOURCE_WRITE:
            errno = 0;
            s.out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
            return s.out ? static_cast<zip_int64_t>(length) : s.fail_file("cannot write the file");
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &s.error);
            if (seek == nullptr) return -1;
            const std::ios::seekdir from = seek->whence == SEEK_SET   ? std::ios::beg
                                           : seek->whence == SEEK_CUR ? std::ios::cur
                                                                      : std::ios::end;
            errno = 0;
            // Later writes overwrite from the new position: after SEEK_SET with offset 0 they
            // start again at the file's first byte.
            s.out.seekp(seek->offset, from);
            return s.out ? 0 : s.fail_file("cannot write the file");
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const std::streamoff at = s.out.tellp();
            return at >= 0 ? static_cast<zip_int64_t>(at) : s.fail_file("cannot write the file");
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            errno = 0;
            // Flushing first brings errors in still buffered bytes to light as write errors, apart
            // from those of the close itself.
            s.out.flush();
            if (!s.out) return s.fail_file("cannot write the file");
            s.out.close();
            return s.out ? 0 : s.fail_file("cannot close the file");
        case ZIP_SOURCE_ROLLBACK_WRITE:
            s.out.close();  // the caller removes what was written
            return 0;
        case ZIP_SOURCE_REMOVE:
            return 0;  // only for an archive left without entries, which the writer never closes

        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s.error, data, length);
        case ZIP_SOURCE_FREE:
            delete &s;
            return 0;
        default:
            return s.unsupported();
    }
}

// --- an entry's data ------------------------------------------------------------------------

struct DeferredData : SourceState {
    DeferredData(std::function<std::string()> load_, std::exception_ptr& failure_)
        : SourceState(failure_), load(std::move(load_)) {}

    std::function<std::string()> load;
    std::optional<std::string> data;
    std::size_t read = 0;
    // Kept after the data is let go: libzip asks for the size again once it has read the entry.
    std::optional<zip_uint64_t> size;

    bool loaded() {
        if (data) return true;
        try {
            data = load();
            size = data->size();
            read = 0;
            return true;
        } catch (...) {
            // `data` stays empty after a throw, so a later open calls `load` again, but the
            // exception kept is still the first.
            failed(std::current_exception(), ZIP_ER_READ);
            return false;
        }
    }
};

zip_int64_t deferred_data_command(void* state, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
    auto& s = *static_cast<DeferredData*>(state);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        // libzip asks for the size before it opens the entry. A size left unknown would make it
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
            // Reading starts at the first byte after each open; an open that follows a close has
            // loaded the data anew.
            s.read = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            if (!s.data) return s.unsupported();  // read without being opened
            // A 150000-byte entry read with a 65536-byte buffer gives 65536, 65536, 18928 and then
            // 0, the end of the data. `read` never passes the size, so the subtraction cannot
            // wrap.
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), s.data->size() - s.read);
            std::memcpy(buffer, s.data->data() + s.read, n);
            s.read += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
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

::zip_source* file_sink(const fs::path& file, std::exception_ptr& failure) {
    auto* state = new FileSink(file, failure);
    zip_error_t error;
    zip_error_init(&error);
    // This source is created without an archive to carry the error, so a local one takes it and is
    // dropped; the caller sees just the null.
    zip_source_t* source = zip_source_function_create(file_sink_command, state, &error);
    zip_error_fini(&error);
    if (source == nullptr) delete state;
    return source;
}

::zip_source* deferred_data(::zip* archive, std::function<std::string()> load, std::exception_ptr& failure) {
    auto* state = new DeferredData(std::move(load), failure);
    // Here a creation error goes into `archive`, where the caller can read it with zip_strerror.
    zip_source_t* source = zip_source_function(archive, deferred_data_command, state);
    if (source == nullptr) delete state;
    return source;
}

}  // namespace pagewell::exchange
