/*
 * Opens a zip file through libzip and tells what its members are called and which of them must not
 * be unpacked. The constructor wraps libzip's file reader in an object that asks the stop check,
 * and libzip calls back into that object for its file access. The two sides share a flag, which
 * fail() consults so that a stopped read surfaces as ReadingStopped and not as an ordinary error.
 * unsafe_entries() reads the central directory a second time through read_central_directory,
 * compares the result with libzip's member by member, and only then reports faults and overlaps.
 */
#include "archive/zip_archive.h"

#include "platform/platform.h"
#include "text/quote.h"
#include "text/unicode.h"

#include <stdexcept>
#include <system_error>

namespace pagewell::archive {

namespace fs = std::filesystem;

namespace {

// libzip's own file reader with the stop check put in front of every read and seek: libzip reads
// the central directory when it opens the archive and a member's compressed data in small pieces
// as it unpacks, so no step between two checks can take long, however the data is made.
class StoppableFileSource {
public:
    // Takes ownership of `file`, which the destructor frees; copying is deleted because a second
    // object would free it again.
    StoppableFileSource(zip_source_t* file, StopCheck stop, std::shared_ptr<bool> stopped)
        : file_(file), stop_(std::move(stop)), stopped_(std::move(stopped)) {
        zip_error_init(&error_);
    }
    ~StoppableFileSource() {
        zip_source_free(file_);
        zip_error_fini(&error_);
    }
    StoppableFileSource(const StoppableFileSource&) = delete;
    StoppableFileSource& operator=(const StoppableFileSource&) = delete;

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<StoppableFileSource*>(state)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return passed(zip_source_open(file_));
        case ZIP_SOURCE_READ:
            if (stop_requested())
                return -1;
            return passed(zip_source_read(file_, data, length));
        case ZIP_SOURCE_SEEK: {
            if (stop_requested())
                return -1;
            // On arguments of the wrong size the macro itself records the error in error_.
            // Returning -1 directly keeps that error, whereas passed() would replace it with the
            // file reader's.
            const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
            if (seek == nullptr)
                return -1;
            return passed(zip_source_seek(file_, seek->offset, seek->whence));
        }
        case ZIP_SOURCE_TELL:
            return passed(zip_source_tell(file_));
        case ZIP_SOURCE_STAT:
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&error_, ZIP_ER_INVAL, 0);
                return -1;
            }
            if (passed(zip_source_stat(file_, static_cast<zip_stat_t*>(data))) < 0)
                return -1;
            // libzip expects a successful stat to return the size of the structure filled in, not
            // 0.
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_CLOSE:
            return passed(zip_source_close(file_));
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            // libzip sends this command when it drops the source, so the object has to be on the
            // heap and nothing may touch it afterwards.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Sets the shared flag for ZipArchive and the cancelled error for libzip. Without a stop check
    // it does nothing, and the flag is never set back to false.
    bool stop_requested() {
        if (!stop_ || !stop_())
            return false;
        *stopped_ = true;
        zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
        return true;
    }

    // The file reader's result, its error taken over when it failed.
    zip_int64_t passed(zip_int64_t result) {
        // libzip asks this object for the error, not the wrapped reader, so the reader's codes are
        // copied into error_ before the failure is returned.
        if (result < 0) {
            zip_error_fini(&error_);
            zip_error_init(&error_);
            zip_error_set(&error_, zip_error_code_zip(zip_source_error(file_)),
                          zip_error_code_system(zip_source_error(file_)));
        }
        return result;
    }

    zip_source_t* file_;
    StopCheck stop_;
    std::shared_ptr<bool> stopped_;
    zip_error_t error_;
};

// What libzip says of one member, for the comparison with the directory read here.
std::optional<std::string> libzip_disagreement(zip_t* zip, std::uint64_t index, const DirectoryMember& member) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0)
        return std::string(zip_strerror(zip));
    // The raw flag asks for the name's bytes without conversion, since the directory reader does
    // not convert names to another encoding either.
    const char* name = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    // A value that libzip does not mark as valid counts as different, even if the numbers happen
    // to match.
    const auto differs = [&](zip_uint64_t flag, bool same) { return (stat.valid & flag) == 0 || !same; };
    if (name == nullptr || name != member.name)
        return "its name";
    if (differs(ZIP_STAT_COMP_SIZE, stat.comp_size == member.compressed_size) ||
        differs(ZIP_STAT_SIZE, stat.size == member.size))
        return "its size";
    // Where the directory reader knows no CRC, as for a version 2 AES member of 19 bytes, the two
    // agree only if libzip reports none either.
    if (member.crc_known ? differs(ZIP_STAT_CRC, stat.crc == member.crc) : (stat.valid & ZIP_STAT_CRC) != 0)
        return "its CRC";
    if (differs(ZIP_STAT_COMP_METHOD, static_cast<zip_uint16_t>(stat.comp_method) == member.method))
        return "its compression method";
    return std::nullopt;
}

}  // namespace

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

ZipArchive::ZipArchive(const fs::path& path, StopCheck stop)
    : path_(path), path_text_(platform::path_to_utf8(path)), stop_(std::move(stop)) {
    // A missing file or one whose size cannot be read gets past this test, and libzip then
    // supplies the reason.
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec)
        fail(zip_error_text(ZIP_ER_NOZIP));
    zip_error_t error;
    zip_error_init(&error);
    // As zip_open does it, with the stop check in between. libzip takes the name as UTF-8 on
    // Windows too.
    zip_source_t* file = zip_source_file_create(path_text_.c_str(), 0, -1, &error);
    zip_source_t* source = nullptr;
    if (file != nullptr) {
        auto* stoppable = new StoppableFileSource(file, stop_, stopped_);
        // Once this succeeds the source owns the reader and deletes it through ZIP_SOURCE_FREE; if
        // it fails, the reader is still ours to delete.
        source = zip_source_function_create(&StoppableFileSource::callback, stoppable, &error);
        if (source == nullptr)
            delete stoppable;
    }
    if (source != nullptr) {
        // An opened archive takes over the source, but a failed open leaves it with the caller.
        // Freeing it destroys the reader, and the shared flag outlives that, so fail() below can
        // still tell a stop from a bad file.
        archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!archive_)
            zip_source_free(source);
    }
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!archive_)
        fail(zip_error_text(code));
    count_ = zip_get_num_entries(handle(), 0);
    if (count_ < 0)
        fail(zip_strerror(handle()));
}

std::string ZipArchive::name(std::int64_t index) const {
    // Strict: code page 437 unless flagged UTF-8, never a guess from the bytes.
    const char* name = zip_get_name(handle(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_STRICT);
    if (name == nullptr)
        fail(zip_strerror(handle()));
    return text::to_utf8(text::to_u32(name));
}

std::vector<std::optional<std::string>> ZipArchive::unsafe_entries() const {
    std::vector<DirectoryMember> members;
    try {
        members = read_central_directory(FileBytes(path_, stop_));
    } catch (const ReadingStopped&) {
        throw;
    } catch (const std::exception& error) {
        fail(error.what());
    }
    // Both readers must see the same members, or the check would pass what libzip then unpacks.
    if (static_cast<std::int64_t>(members.size()) != count_)
        fail("its central directory lists " + std::to_string(members.size()) + " members, not " + std::to_string(count_));
    // Equal counts, checked above, make one index valid for both readers. The message counts
    // members from 1.
    for (std::size_t index = 0; index < members.size(); ++index)
        if (const std::optional<std::string> what = libzip_disagreement(handle(), index, members[index]))
            fail("member " + std::to_string(index + 1) + " of its central directory cannot be read consistently (" +
                 *what + ")");
    const std::vector<bool> overlapping = overlapping_members(members);
    std::vector<std::optional<std::string>> unsafe(members.size());
    // A member with a fault has no usable end and is left out of the overlap search, so its fault
    // is the reason given.
    for (std::size_t index = 0; index < members.size(); ++index) {
        if (members[index].fault)
            unsafe[index] = members[index].fault;
        else if (overlapping[index])
            unsafe[index] = "its data overlaps another member's";
    }
    return unsafe;
}

bool ZipArchive::read_stopped() const {
    return *stopped_;
}

// The flag is tested first because a stopped read reaches the callers as an ordinary libzip
// failure.
void ZipArchive::fail(const std::string& reason) const {
    if (read_stopped())
        throw ReadingStopped();
    throw std::runtime_error("Cannot read the zip file " + text::quoted_literal(path_text_) + ": " + reason);
}

bool is_folder_name(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace pagewell::archive
