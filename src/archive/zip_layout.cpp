#include "archive/zip_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>

namespace pagewell::archive {

namespace fs = std::filesystem;

// The rules below are libzip 1.7.3's, as it behaves on crafted archives (the differential tests in
// tests/archive/zip_directory_libzip_test.cpp hold this reader to it). "libzip refuses" means that
// libzip does not take that end record; it goes on with the others.

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_ENTRY_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_RECORD_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_RECORD_SIGNATURE = 0x06064b50;
constexpr std::uint16_t ZIP64_EXTRA_TAG = 0x0001;
constexpr std::uint16_t UNICODE_PATH_EXTRA_TAG = 0x7075;
constexpr std::uint16_t WINZIP_AES_EXTRA_TAG = 0x9901;
constexpr std::uint16_t WINZIP_AES_METHOD = 99;

constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t CENTRAL_ENTRY_SIZE = 46;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
// libzip finds an end record followed by at most this many bytes (a comment, or anything).
constexpr std::size_t LONGEST_TAIL = 65536;
// libzip reads a 32-bit directory's count as the count modulo this (Info-ZIP writes it so).
constexpr std::uint64_t COUNT_WRAP = 0x10000;

std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(u16(p)) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

std::uint64_t u64(const unsigned char* p) {
    return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}

// Whether [offset, offset + length) lies inside [0, limit), without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

std::uint32_t crc32_of(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// libzip's own test of UTF-8: control characters other than tab, line feed and carriage return
// fail it; a lead byte announces one to three continuation bytes, which must follow; overlong
// forms and surrogates pass.
bool libzip_takes_as_utf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i++]);
        std::size_t follow = 0;
        if ((lead >= 0x20 && lead < 0x80) || lead == '\t' || lead == '\n' || lead == '\r')
            continue;
        if ((lead & 0xE0) == 0xC0)
            follow = 1;
        else if ((lead & 0xF0) == 0xE0)
            follow = 2;
        else if ((lead & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        for (; follow > 0; --follow, ++i)
            if (i >= bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// libzip refuses an entry whose extra field is not a row of blocks, each with its tag and a
// length that fits; up to three zero bytes may trail.
bool extra_is_well_formed(const std::string& extra) {
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const std::size_t length = u16(reinterpret_cast<const unsigned char*>(extra.data() + at + 2));
        if (length > extra.size() - at - 4)
            return false;
        at += 4 + length;
    }
    return std::all_of(extra.begin() + static_cast<std::ptrdiff_t>(at), extra.end(), [](char c) { return c == 0; });
}

// The data of the first extra block with `tag` of a well-formed extra field, or nothing.
std::optional<std::string> extra_block(const std::string& extra, std::uint16_t tag) {
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const std::size_t length = u16(p + 2);
        if (u16(p) == tag)
            return extra.substr(at + 4, length);
        at += 4 + length;
    }
    return std::nullopt;
}

// Where a directory lies, as an end record gives it.
struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool zip64 = false;
};

// The directory that the end record at `at` leads to, when libzip accepts the record; otherwise
// nothing, with the reason in `why`.
std::optional<Directory> directory_of(const ByteSource& source, std::uint64_t at, std::string& why) {
    std::array<unsigned char, END_RECORD_SIZE> end{};
    source.read(at, end.data(), end.size());
    // libzip refuses a record whose comment length runs past the file's end; bytes after the
    // comment are allowed.
    if (!fits(at + END_RECORD_SIZE, u16(&end[20]), source.size())) {
        why = "its end record's comment runs past the end of the file";
        return std::nullopt;
    }

    // A zip64 locator right before the record makes libzip read the zip64 end record instead, and
    // then none of the record's own disk numbers, counts, size or offset.
    if (at >= ZIP64_LOCATOR_SIZE) {
        std::array<unsigned char, ZIP64_LOCATOR_SIZE> locator{};
        const std::uint64_t locator_at = at - ZIP64_LOCATOR_SIZE;
        source.read(locator_at, locator.data(), locator.size());
        if (u32(&locator[0]) == ZIP64_LOCATOR_SIGNATURE) {
            // The zip64 end record must lie before the locator (libzip refuses one after it or
            // one without its signature). The locator's disk count is not looked at.
            const std::uint64_t record_at = u64(&locator[8]);
            if (!fits(record_at, ZIP64_END_RECORD_SIZE, locator_at)) {
                why = "its zip64 end record lies outside the file";
                return std::nullopt;
            }
            std::array<unsigned char, ZIP64_END_RECORD_SIZE> record{};
            source.read(record_at, record.data(), record.size());
            if (u32(&record[0]) != ZIP64_END_RECORD_SIGNATURE) {
                why = "its zip64 end record is missing";
                return std::nullopt;
            }
            // libzip reads the locator's 32-bit "disk of the zip64 end record" as two 16-bit disk
            // numbers; a half of 0xFFFF stands for the zip64 end record's own disk number (low
            // half) or directory disk (high half). Both must be 0: libzip reads one disk only.
            // The zip64 end record's size and versions are not looked at.
            const std::uint32_t disks = u32(&locator[4]);
            const std::uint32_t this_disk = (disks & 0xFFFF) == 0xFFFF ? u32(&record[16]) : disks & 0xFFFF;
            const std::uint32_t directory_disk = (disks >> 16) == 0xFFFF ? u32(&record[20]) : disks >> 16;
            if (this_disk != 0 || directory_disk != 0) {
                why = "it spans more than one disk";
                return std::nullopt;
            }
            // The entries on this disk must be all of them.
            if (u64(&record[24]) != u64(&record[32])) {
                why = "it spans more than one disk";
                return std::nullopt;
            }
            const Directory directory{u64(&record[32]), u64(&record[48]), u64(&record[40]), true};
            // The directory must end where the zip64 end record begins, or before, and hold room
            // for its count of entries.
            if (!fits(directory.offset, directory.size, record_at)) {
                why = "its central directory lies outside the file";
                return std::nullopt;
            }
            if (directory.entries > directory.size / CENTRAL_ENTRY_SIZE) {
                why = "its central directory is too small for its number of members";
                return std::nullopt;
            }
            return directory;
        }
    }

    // libzip reads one disk only: both disk numbers must be 0, and the entries on this disk must
    // be all of them.
    if (u16(&end[4]) != 0 || u16(&end[6]) != 0 || u16(&end[8]) != u16(&end[10])) {
        why = "it spans more than one disk";
        return std::nullopt;
    }
    const Directory directory{u16(&end[10]), u32(&end[16]), u32(&end[12]), false};
    // The directory must end where the record begins, or before.
    if (!fits(directory.offset, directory.size, at)) {
        why = "its central directory lies outside the file";
        return std::nullopt;
    }
    return directory;
}

// The zip64 values that replace the central entry's full 32-bit fields. libzip looks for them
// only when a size or the offset is 0xFFFFFFFF, and then refuses the entry unless its zip64 block
// holds exactly one value for each such field, in the format's order, and the disk number when
// that is 0xFFFF.
bool apply_zip64_extra(const std::string& extra, std::uint32_t size32, std::uint32_t compressed32,
                       std::uint32_t offset32, std::uint16_t disk16, DirectoryMember& member) {
    constexpr std::uint32_t FULL = 0xFFFFFFFFu;
    if (size32 != FULL && compressed32 != FULL && offset32 != FULL)
        return true;
    const std::optional<std::string> block = extra_block(extra, ZIP64_EXTRA_TAG);
    const std::size_t needed = (size32 == FULL ? 8 : 0) + (compressed32 == FULL ? 8 : 0) +
                               (offset32 == FULL ? 8 : 0) + (disk16 == 0xFFFF ? 4 : 0);
    if (!block || block->size() != needed)
        return false;
    std::size_t field = 0;
    const auto next = [&](std::uint64_t& value) {
        value = u64(reinterpret_cast<const unsigned char*>(block->data() + field));
        field += 8;
    };
    if (size32 == FULL)
        next(member.size);
    if (compressed32 == FULL)
        next(member.compressed_size);
    if (offset32 == FULL)
        next(member.start);
    return true;
}

// libzip reads a WinZip AES member's real method from its AES field and refuses the member unless
// that field holds exactly 7 bytes: version 1 or 2, "AE", key strength 1 to 3, the method.
// Version 2 leaves small members' CRC out.
bool apply_winzip_aes(const std::string& extra, DirectoryMember& member) {
    if (member.method != WINZIP_AES_METHOD)
        return true;
    const std::optional<std::string> block = extra_block(extra, WINZIP_AES_EXTRA_TAG);
    if (!block || block->size() != 7)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(block->data());
    const std::uint16_t version = u16(p);
    if ((version != 1 && version != 2) || p[2] != 'A' || p[3] != 'E' || p[4] < 1 || p[4] > 3)
        return false;
    member.crc_known = !(version == 2 && member.size < 20);
    member.method = u16(p + 5);
    return true;
}

// libzip takes an Info-ZIP Unicode path field (version 1) in place of the stored name when the
// field's CRC is the stored name's and its text passes libzip's UTF-8 test.
void apply_unicode_path(const std::string& extra, DirectoryMember& member) {
    const std::optional<std::string> block = extra_block(extra, UNICODE_PATH_EXTRA_TAG);
    if (!block || block->size() < 5 || block->front() != 1)
        return;
    const auto crc = u32(reinterpret_cast<const unsigned char*>(block->data() + 1));
    std::string unicode = block->substr(5);
    if (crc == crc32_of(member.name) && !unicode.empty() && libzip_takes_as_utf8(unicode))
        member.name = std::move(unicode);
}

// The entries of the directory, when libzip could read them all; otherwise nothing, with the
// reason in `why`. libzip reads entries until the directory's size is used up: the entries must
// fill it exactly and be as many as the count says. In a 32-bit directory the count may also be
// short by a multiple of 65536.
std::optional<std::vector<DirectoryMember>> read_entries(const ByteSource& source, const Directory& directory,
                                                         std::string& why) {
    const std::uint64_t directory_end = directory.offset + directory.size;
    std::vector<DirectoryMember> members;
    members.reserve(static_cast<std::size_t>(std::min(directory.entries, directory.size / CENTRAL_ENTRY_SIZE)));
    std::uint64_t expected = directory.entries;
    std::string extra;
    std::uint64_t at = directory.offset;
    while (at < directory_end) {
        if (members.size() == expected) {
            if (directory.zip64 || directory_end - at < CENTRAL_ENTRY_SIZE)
                break;
            expected += COUNT_WRAP;
        }
        const std::string number = std::to_string(members.size() + 1);
        std::array<unsigned char, CENTRAL_ENTRY_SIZE> entry{};
        if (!fits(at, entry.size(), directory_end)) {
            why = "its central directory ends inside member " + number;
            return std::nullopt;
        }
        source.read(at, entry.data(), entry.size());
        if (u32(&entry[0]) != CENTRAL_ENTRY_SIGNATURE) {
            why = "member " + number + " of its central directory is damaged";
            return std::nullopt;
        }
        const std::uint16_t name_length = u16(&entry[28]);
        const std::uint16_t extra_length = u16(&entry[30]);
        const std::uint16_t comment_length = u16(&entry[32]);
        const std::uint64_t length = CENTRAL_ENTRY_SIZE + name_length + extra_length + comment_length;
        if (!fits(at, length, directory_end)) {
            why = "its central directory ends inside member " + number;
            return std::nullopt;
        }

        DirectoryMember member;
        member.method = u16(&entry[10]);
        member.crc = u32(&entry[16]);
        const std::uint32_t compressed32 = u32(&entry[20]);
        const std::uint32_t size32 = u32(&entry[24]);
        const std::uint32_t offset32 = u32(&entry[42]);
        member.compressed_size = compressed32;
        member.size = size32;
        member.start = offset32;
        std::string comment(comment_length, '\0');
        member.name.resize(name_length);
        extra.resize(extra_length);
        source.read(at + CENTRAL_ENTRY_SIZE, reinterpret_cast<unsigned char*>(member.name.data()), name_length);
        source.read(at + CENTRAL_ENTRY_SIZE + name_length, reinterpret_cast<unsigned char*>(extra.data()), extra_length);
        source.read(at + CENTRAL_ENTRY_SIZE + name_length + extra_length, reinterpret_cast<unsigned char*>(comment.data()),
                    comment_length);
        // libzip turns a NUL in a stored name or comment into a blank, and refuses an entry flagged
        // UTF-8 whose name or comment then fails its UTF-8 test.
        std::replace(member.name.begin(), member.name.end(), '\0', ' ');
        std::replace(comment.begin(), comment.end(), '\0', ' ');
        if ((u16(&entry[8]) & 0x0800) != 0 && (!libzip_takes_as_utf8(member.name) || !libzip_takes_as_utf8(comment))) {
            why = "member " + number + " of its central directory has a name that is not UTF-8";
            return std::nullopt;
        }
        if (!extra_is_well_formed(extra) ||
            !apply_zip64_extra(extra, size32, compressed32, offset32, u16(&entry[34]), member) ||
            !apply_winzip_aes(extra, member)) {
            why = "member " + number + " of its central directory has a damaged extra field";
            return std::nullopt;
        }
        // libzip refuses a local header's offset that its file positions cannot hold.
        if (member.start > static_cast<std::uint64_t>(INT64_MAX)) {
            why = "member " + number + " of its central directory lies outside the file";
            return std::nullopt;
        }
        apply_unicode_path(extra, member);
        members.push_back(std::move(member));
        at += length;
    }
    if (members.size() != expected || at != directory_end) {
        why = "its central directory does not hold the members its end record counts";
        return std::nullopt;
    }
    return members;
}

void place(const ByteSource& source, DirectoryMember& member) {
    const std::uint64_t size = source.size();
    if (!fits(member.start, LOCAL_HEADER_SIZE, size)) {
        member.fault = "its local header lies outside the archive";
        return;
    }
    std::array<unsigned char, LOCAL_HEADER_SIZE> header{};
    source.read(member.start, header.data(), header.size());
    if (u32(&header[0]) != LOCAL_HEADER_SIGNATURE) {
        member.fault = "its local header is missing";
        return;
    }
    const std::uint64_t header_end = member.start + LOCAL_HEADER_SIZE + u16(&header[26]) + u16(&header[28]);
    if (header_end > size || !fits(header_end, member.compressed_size, size)) {
        member.fault = "its data runs past the end of the archive";
        return;
    }
    member.end = header_end + member.compressed_size;
}

}  // namespace

void MemoryBytes::read(std::uint64_t offset, unsigned char* out, std::size_t count) const {
    if (!fits(offset, count, size_))
        throw std::runtime_error("read past the end of the archive");
    std::memcpy(out, data_ + offset, count);
}

// Reads are served from a window of the file kept in memory: the central directory is read in
// many small pieces, one after the other.
struct FileBytes::Stream {
    static constexpr std::size_t WINDOW = 65536;
    std::ifstream file;
    std::uint64_t window_start = 0;
    std::vector<unsigned char> window;

    void read_file(std::uint64_t offset, unsigned char* out, std::size_t count) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count)))
            throw std::runtime_error("cannot read the archive");
    }
};

FileBytes::FileBytes(const fs::path& path, StopCheck stop) : stream_(new Stream), stop_(std::move(stop)) {
    stream_->file.open(path, std::ios::binary | std::ios::ate);
    const std::streamoff end = stream_->file ? static_cast<std::streamoff>(stream_->file.tellg()) : -1;
    if (end < 0) {
        delete stream_;
        throw std::runtime_error("cannot open the archive");
    }
    size_ = static_cast<std::uint64_t>(end);
}

FileBytes::~FileBytes() {
    delete stream_;
}

void FileBytes::read(std::uint64_t offset, unsigned char* out, std::size_t count) const {
    if (stop_ && stop_())
        throw ReadingStopped();
    if (!fits(offset, count, size_))
        throw std::runtime_error("read past the end of the archive");
    if (count == 0)
        return;
    Stream& s = *stream_;
    if (count > Stream::WINDOW) {
        s.read_file(offset, out, count);
        return;
    }
    if (offset < s.window_start || !fits(offset - s.window_start, count, s.window.size())) {
        s.window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(Stream::WINDOW, size_ - offset)));
        s.window_start = offset;
        try {
            s.read_file(offset, s.window.data(), s.window.size());
        } catch (...) {
            s.window.clear();
            throw;
        }
    }
    std::memcpy(out, s.window.data() + (offset - s.window_start), count);
}

std::vector<std::uint64_t> end_record_offsets(const ByteSource& source) {
    const std::uint64_t size = source.size();
    if (size < END_RECORD_SIZE)
        return {};
    // libzip looks for the record in the last 22 + 65536 bytes only.
    const std::uint64_t tail = std::min<std::uint64_t>(size, END_RECORD_SIZE + LONGEST_TAIL);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
    source.read(size - tail, bytes.data(), bytes.size());
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i + END_RECORD_SIZE <= bytes.size(); ++i)
        if (u32(&bytes[i]) == END_RECORD_SIGNATURE)
            offsets.push_back(size - tail + i);
    return offsets;
}

std::vector<DirectoryMember> read_central_directory(const ByteSource& source) {
    if (source.size() < END_RECORD_SIZE)
        throw ZipLayoutError("the file is too short for a zip archive");
    std::string why = "it has no end record";
    std::optional<std::vector<DirectoryMember>> found;
    for (const std::uint64_t at : end_record_offsets(source)) {
        const std::optional<Directory> directory = directory_of(source, at, why);
        if (!directory)
            continue;
        std::optional<std::vector<DirectoryMember>> members = read_entries(source, *directory, why);
        if (!members)
            continue;
        // libzip would choose between the two by a measure of its own.
        if (found)
            throw ZipLayoutError("more than one of its end records leads to a central directory");
        found = std::move(members);
    }
    if (!found)
        throw ZipLayoutError(why);
    for (DirectoryMember& member : *found)
        place(source, member);
    return std::move(*found);
}

std::vector<bool> overlapping_members(const std::vector<DirectoryMember>& members) {
    std::vector<std::size_t> order;
    order.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        if (!members[i].fault && members[i].end > members[i].start)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return members[a].start != members[b].start ? members[a].start < members[b].start : a < b;
    });
    // Sorted by start, a member overlaps an earlier one when it starts before the furthest end so
    // far, and a later one when the next start lies before its own end.
    std::vector<bool> overlaps(members.size(), false);
    std::uint64_t furthest_end = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const DirectoryMember& member = members[order[k]];
        if (k > 0 && member.start < furthest_end)
            overlaps[order[k]] = true;
        if (k + 1 < order.size() && members[order[k + 1]].start < member.end)
            overlaps[order[k]] = true;
        furthest_end = std::max(furthest_end, member.end);
    }
    return overlaps;
}

}  // namespace pagewell::archive
