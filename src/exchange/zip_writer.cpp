#include "exchange/zip_writer.h"

#include "exchange/file_output.h"
#include "exchange/zip_deferred_data.h"

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace pagewell::exchange {

namespace {

// Names go in as UTF-8; libzip sets the UTF-8 flag only for names that are not plain ASCII.
constexpr zip_flags_t kNameFlags = ZIP_FL_ENC_UTF_8;
// zlib's default level; libzip would take 9 for "default".
constexpr zip_uint32_t kDeflateLevel = 6;
// Entries are marked as made on Unix, with Unix modes in the upper 16 bits of their attributes:
// Info-ZIP's unzip (Debian's among them) reads the UTF-8 name flag only for archives made on Unix,
// and writes the names of MS-DOS ones as code page 437 bytes. Folders 0o40755 (with the MS-DOS
// directory flag in the lower bits, for readers that look there), files 0o100644.
constexpr zip_uint32_t kDirectoryAttributes = (0040755u << 16) | 0x10u;
constexpr zip_uint32_t kFileAttributes = 0100644u << 16;
constexpr zip_uint8_t kMadeBy = ZIP_OPSYS_UNIX;

struct DosTime {
    zip_uint16_t time;
    zip_uint16_t date;
};

DosTime dos_time(const text::DateTime& t) {
    if (t.year < 1980) return {0, (1 << 5) | 1};                                     // 1980-01-01 00:00:00
    if (t.year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};  // 2107-12-31 23:59:58
    return {static_cast<zip_uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2)),
            static_cast<zip_uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day)};
}

std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

}  // namespace

ZipWriter::ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer_ == nullptr) throw std::runtime_error("cannot start the zip archive: " + error_text(&error));
    zip_source_keep(buffer_);  // the bytes are read from it after the archive has closed
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
    if (archive_ == nullptr) {
        zip_source_free(buffer_);  // the reference zip_open_from_source did not take
        zip_source_free(buffer_);
        buffer_ = nullptr;
        throw std::runtime_error("cannot start the zip archive: " + error_text(&error));
    }
    zip_error_fini(&error);
}

ZipWriter::ZipWriter(const std::filesystem::path& file) : ZipWriter() { file_ = file; }

ZipWriter::~ZipWriter() {
    if (archive_ != nullptr) zip_discard(archive_);
    if (buffer_ != nullptr) zip_source_free(buffer_);
}

void ZipWriter::fail(const std::string& what) {
    throw std::runtime_error(what + ": " + zip_strerror(archive_));
}

void ZipWriter::add_directory(std::string_view name) {
    const std::string entry_name = std::string(name) + "/";
    zip_source_t* empty = zip_source_buffer(archive_, nullptr, 0, 0);
    if (empty == nullptr) fail("cannot add the zip entry " + entry_name);
    const zip_int64_t index = zip_file_add(archive_, entry_name.c_str(), empty, kNameFlags);
    if (index < 0) {
        zip_source_free(empty);
        fail("cannot add the zip entry " + entry_name);
    }
    ++entries_;
    const auto i = static_cast<zip_uint64_t>(index);
    const DosTime t = dos_time(text::DateTime{1980, 1, 1, 0, 0, 0, 0});
    if (zip_set_file_compression(archive_, i, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_dostime(archive_, i, t.time, t.date, 0) != 0 ||
        zip_file_set_external_attributes(archive_, i, 0, kMadeBy, kDirectoryAttributes) != 0)
        fail("cannot set up the zip entry " + entry_name);
}

void ZipWriter::add_file(std::string_view name, std::string data, const text::DateTime& local_time) {
    const std::string& kept = data_.emplace_back(std::move(data));
    const std::string entry_name(name);
    zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (source == nullptr) fail("cannot add the zip entry " + entry_name);
    add_file_entry(entry_name, source, local_time);
}

void ZipWriter::add_file(std::string_view name, std::function<std::string()> load, const text::DateTime& local_time) {
    const std::string entry_name(name);
    zip_source_t* source = deferred_data(archive_, std::move(load), failure_);
    if (source == nullptr) fail("cannot add the zip entry " + entry_name);
    add_file_entry(entry_name, source, local_time);
}

void ZipWriter::add_file_entry(const std::string& entry_name, zip_source_t* source, const text::DateTime& local_time) {
    const zip_int64_t index = zip_file_add(archive_, entry_name.c_str(), source, kNameFlags);
    if (index < 0) {
        zip_source_free(source);
        fail("cannot add the zip entry " + entry_name);
    }
    ++entries_;
    const auto i = static_cast<zip_uint64_t>(index);
    const DosTime t = dos_time(local_time);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_dostime(archive_, i, t.time, t.date, 0) != 0 ||
        zip_file_set_external_attributes(archive_, i, 0, kMadeBy, kFileAttributes) != 0)
        fail("cannot set up the zip entry " + entry_name);
}

std::string ZipWriter::finish() {
    if (entries_ == 0) {
        // libzip removes an archive left without entries instead of writing one.
        zip_discard(archive_);
        archive_ = nullptr;
        const std::string end_record = std::string("PK\x05\x06", 4) + std::string(18, '\0');
        if (!file_) return end_record;
        write_file_bytes(*file_, end_record);
        return {};
    }
    const int closed = zip_close(archive_);
    if (closed != 0 && failure_) std::rethrow_exception(failure_);  // ours, with its own text
    if (closed != 0) fail("cannot write the zip archive");
    archive_ = nullptr;
    data_.clear();

    if (!file_) {
        std::string bytes;
        read_archive([&](std::string_view piece) { bytes.append(piece); });
        return bytes;
    }
    FileWriter out(*file_);
    read_archive([&](std::string_view piece) { out.write(piece); });
    out.close();
    return {};
}

void ZipWriter::read_archive(const std::function<void(std::string_view)>& take) {
    if (zip_source_open(buffer_) != 0)
        throw std::runtime_error(std::string("cannot read the zip archive: ") + zip_error_strerror(zip_source_error(buffer_)));
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(buffer_, chunk, sizeof chunk);
        if (n < 0) {
            const std::string text = zip_error_strerror(zip_source_error(buffer_));
            zip_source_close(buffer_);
            throw std::runtime_error("cannot read the zip archive: " + text);
        }
        if (n == 0) break;
        try {
            take(std::string_view(chunk, static_cast<std::size_t>(n)));
        } catch (...) {
            zip_source_close(buffer_);
            throw;
        }
    }
    zip_source_close(buffer_);
}

}  // namespace pagewell::exchange
