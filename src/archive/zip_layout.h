#pragma once

// Where each member of a zip archive lies in the file, read from the central directory (and its
// zip64 records) and the members' local headers. libzip does not look at this: it would unpack
// two members whose data is the same bytes, or one member's data that runs into another's, which
// is how a small hostile archive turns into a huge amount of unpacked data. The reader trusts
// nothing it reads: every offset and length is checked against the file's size before use, and
// its memory grows with the central directory's real size only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::archive {

// Random access to the bytes of an archive.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with `count` bytes from `offset`; callers keep offset + count within size().
    // Throws std::runtime_error when the bytes cannot be read.
    virtual void read(std::uint64_t offset, unsigned char* out, std::size_t count) const = 0;
};

// An archive held in memory; the bytes must outlive it.
class MemoryBytes : public ByteSource {
public:
    MemoryBytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, unsigned char* out, std::size_t count) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// An archive file, opened for the object's lifetime. Throws std::runtime_error when it cannot be.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(const std::filesystem::path& path);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, unsigned char* out, std::size_t count) const override;

private:
    struct Stream;
    Stream* stream_;
    std::uint64_t size_ = 0;
};

// A zip archive whose end record or central directory cannot be read as the format lays them out.
class ZipLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One member, in central-directory order.
struct MemberExtent {
    std::uint64_t compressed_size = 0;
    std::uint64_t start = 0;  // its local header's offset
    std::uint64_t end = 0;    // just past its data: local header, name, extra field, compressed data
    // Why the member cannot be placed (its local header lies outside the file or has no local
    // header's signature, or its data runs past the file's end); `end` is then meaningless.
    std::optional<std::string> fault;
};

// Where an end record's signature begins in the places the format allows one (the file's last
// 22 + 65535 bytes, room for the record and its comment), in file order; none in a file too short
// for a record. Whether what follows makes sense is not looked at.
std::vector<std::uint64_t> end_record_offsets(const ByteSource& source);

// Every member of the central directory that the end record points at: of the end records in the
// file's last 64 KiB, the first that leads to a readable central directory, as libzip chooses.
// Throws ZipLayoutError when none does.
std::vector<MemberExtent> read_member_extents(const ByteSource& source);

// Whether each member's extent shares a byte with another member's (faulty members take part in
// none); by index, in the order given. O(n log n).
std::vector<bool> overlapping_members(const std::vector<MemberExtent>& members);

}  // namespace pagewell::archive
