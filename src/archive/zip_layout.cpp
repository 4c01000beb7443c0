#include "archive/zip_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <numeric>

namespace pagewell::archive {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_ENTRY_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_RECORD_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_RECORD_SIGNATURE = 0x06064b50;
constexpr std::uint16_t ZIP64_EXTRA_TAG = 0x0001;

constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t CENTRAL_ENTRY_SIZE = 46;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
constexpr std::size_t LONGEST_COMMENT = 65535;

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

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The central directory an end record at `at` describes, or an error text. `limit`: where the
// records after the directory begin, which the directory must end before.
std::optional<Directory> directory_of(const ByteSource& source, std::uint64_t at, std::string& why) {
    std::array<unsigned char, END_RECORD_SIZE> end{};
    source.read(at, end.data(), end.size());
    Directory directory{u16(&end[10]), u32(&end[16]), u32(&end[12])};
    std::uint64_t limit = at;
    std::array<unsigned char, ZIP64_LOCATOR_SIZE> locator{};
    if (at >= ZIP64_LOCATOR_SIZE) {
        source.read(at - ZIP64_LOCATOR_SIZE, locator.data(), locator.size());
        if (u32(&locator[0]) == ZIP64_LOCATOR_SIGNATURE) {
            limit = at - ZIP64_LOCATOR_SIZE;
            const std::uint64_t record_at = u64(&locator[8]);
            if (!fits(record_at, ZIP64_END_RECORD_SIZE, limit)) {
                why = "its zip64 end record lies outside the file";
                return std::nullopt;
            }
            std::array<unsigned char, ZIP64_END_RECORD_SIZE> record{};
            source.read(record_at, record.data(), record.size());
            if (u32(&record[0]) != ZIP64_END_RECORD_SIGNATURE) {
                why = "its zip64 end record is missing";
                return std::nullopt;
            }
            directory = {u64(&record[32]), u64(&record[48]), u64(&record[40])};
            limit = record_at;
        }
    }
    if (!fits(directory.offset, directory.size, limit)) {
        why = "its central directory lies outside the file";
        return std::nullopt;
    }
    if (directory.entries > directory.size / CENTRAL_ENTRY_SIZE) {
        why = "its central directory is too small for its number of members";
        return std::nullopt;
    }
    if (directory.entries > 0) {
        std::array<unsigned char, 4> signature{};
        source.read(directory.offset, signature.data(), signature.size());
        if (u32(signature.data()) != CENTRAL_ENTRY_SIGNATURE) {
            why = "its central directory does not begin with a member";
            return std::nullopt;
        }
    }
    return directory;
}

Directory find_directory(const ByteSource& source) {
    if (source.size() < END_RECORD_SIZE)
        throw ZipLayoutError("the file is too short for a zip archive");
    std::string why = "it has no end record";
    for (const std::uint64_t at : end_record_offsets(source))
        if (std::optional<Directory> directory = directory_of(source, at, why))
            return *directory;
    throw ZipLayoutError(why);
}

// The zip64 values that replace the central entry's full 32-bit fields, in the format's order.
void apply_zip64_extra(const unsigned char* extra, std::size_t length, std::uint32_t size32,
                       std::uint32_t compressed32, std::uint32_t offset32, MemberExtent& member) {
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::uint16_t tag = u16(extra + at);
        const std::size_t block = u16(extra + at + 2);
        at += 4;
        if (block > length - at)
            return;
        if (tag == ZIP64_EXTRA_TAG) {
            std::size_t field = 0;
            const auto next = [&](std::uint64_t& value) {
                if (field + 8 <= block) {
                    value = u64(extra + at + field);
                    field += 8;
                }
            };
            std::uint64_t ignored = 0;
            if (size32 == 0xFFFFFFFFu)
                next(ignored);
            if (compressed32 == 0xFFFFFFFFu)
                next(member.compressed_size);
            if (offset32 == 0xFFFFFFFFu)
                next(member.start);
            return;
        }
        at += block;
    }
}

void place(const ByteSource& source, MemberExtent& member) {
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

struct FileBytes::Stream {
    std::ifstream file;
};

FileBytes::FileBytes(const fs::path& path) : stream_(new Stream) {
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
    if (!fits(offset, count, size_))
        throw std::runtime_error("read past the end of the archive");
    std::ifstream& file = stream_->file;
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count)))
        throw std::runtime_error("cannot read the archive");
}

std::vector<std::uint64_t> end_record_offsets(const ByteSource& source) {
    const std::uint64_t size = source.size();
    if (size < END_RECORD_SIZE)
        return {};
    // The record is the last thing in the file but for a comment of at most 65535 bytes.
    const std::uint64_t tail = std::min<std::uint64_t>(size, END_RECORD_SIZE + LONGEST_COMMENT);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
    source.read(size - tail, bytes.data(), bytes.size());
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i + END_RECORD_SIZE <= bytes.size(); ++i)
        if (u32(&bytes[i]) == END_RECORD_SIGNATURE)
            offsets.push_back(size - tail + i);
    return offsets;
}

std::vector<MemberExtent> read_member_extents(const ByteSource& source) {
    const Directory directory = find_directory(source);
    const std::uint64_t directory_end = directory.offset + directory.size;
    std::vector<MemberExtent> members;
    members.reserve(static_cast<std::size_t>(directory.entries));  // at most size / 46, checked above
    std::vector<unsigned char> extra;
    std::uint64_t at = directory.offset;
    for (std::uint64_t index = 0; index < directory.entries; ++index) {
        std::array<unsigned char, CENTRAL_ENTRY_SIZE> entry{};
        if (!fits(at, entry.size(), directory_end))
            throw ZipLayoutError("its central directory ends inside member " + std::to_string(index + 1));
        source.read(at, entry.data(), entry.size());
        if (u32(&entry[0]) != CENTRAL_ENTRY_SIGNATURE)
            throw ZipLayoutError("member " + std::to_string(index + 1) + " of its central directory is damaged");
        const std::uint16_t name_length = u16(&entry[28]);
        const std::uint16_t extra_length = u16(&entry[30]);
        const std::uint16_t comment_length = u16(&entry[32]);
        const std::uint64_t length = CENTRAL_ENTRY_SIZE + name_length + extra_length + comment_length;
        if (!fits(at, length, directory_end))
            throw ZipLayoutError("its central directory ends inside member " + std::to_string(index + 1));

        MemberExtent member;
        const std::uint32_t compressed32 = u32(&entry[20]);
        const std::uint32_t offset32 = u32(&entry[42]);
        member.compressed_size = compressed32;
        member.start = offset32;
        extra.resize(extra_length);
        if (extra_length > 0) {
            source.read(at + CENTRAL_ENTRY_SIZE + name_length, extra.data(), extra.size());
            apply_zip64_extra(extra.data(), extra.size(), u32(&entry[24]), compressed32, offset32, member);
        }
        place(source, member);
        members.push_back(std::move(member));
        at += length;
    }
    return members;
}

std::vector<bool> overlapping_members(const std::vector<MemberExtent>& members) {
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
        const MemberExtent& member = members[order[k]];
        if (k > 0 && member.start < furthest_end)
            overlaps[order[k]] = true;
        if (k + 1 < order.size() && members[order[k + 1]].start < member.end)
            overlaps[order[k]] = true;
        furthest_end = std::max(furthest_end, member.end);
    }
    return overlaps;
}

}  // namespace pagewell::archive
