#pragma once

// The central directory of a zip archive as libzip 1.7 reads it, and where each member lies in
// the file. libzip does not look at where members lie: it would unpack two members whose data is
// the same bytes, or one member's data that runs into another's, which is how a small hostile
// archive turns into a huge amount of unpacked data. This reader finds those members, and so it
// must read the very directory that libzip reads:
// - an end record is taken only when it passes every check libzip makes of it (learned from
//   libzip's behaviour on crafted archives; each rule in zip_layout.cpp says which behaviour it
//   follows), and only when libzip could read the whole directory it leads to;
// - libzip looks at every end record in the file's tail and, when more than one leads to a
//   directory it can read, picks one by a measure of its own; such an archive is refused here.
// The reader trusts nothing it reads: every offset and length is checked against the file's size
// before use, and its memory grows with the central directory's real size only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::archive {

// Asked between reads of an archive: true ends the reading with ReadingStopped.
using StopCheck = std::function<bool()>;

// The reading of an archive was given up because the stop check asked for it.
class ReadingStopped : public std::runtime_error {
public:
    ReadingStopped() : std::runtime_error("The reading of the archive was stopped") {}
};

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
// Every read first asks `stop`, when given, and throws ReadingStopped when it says so.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(const std::filesystem::path& path, StopCheck stop = {});
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, unsigned char* out, std::size_t count) const override;

private:
    struct Stream;
    Stream* stream_;
    std::uint64_t size_ = 0;
    StopCheck stop_;
};

// A zip archive whose central directory cannot be read as libzip reads it, or could be read in
// more than one way.
class ZipLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One member, in central-directory order, as its central entry describes it.
struct DirectoryMember {
    // The stored name's bytes; a valid Info-ZIP Unicode path field replaces them, as in libzip.
    std::string name;
    // The compression method; for a WinZip AES member, the one its AES field names.
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    bool crc_known = true;  // false where WinZip AES (version 2) leaves the CRC out
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;  // uncompressed
    std::uint64_t start = 0;  // its local header's offset
    std::uint64_t end = 0;    // just past its data: local header, name, extra field, compressed data
    // Why the member cannot be placed (its local header lies outside the file or has no local
    // header's signature, or its data runs past the file's end); `end` is then meaningless.
    std::optional<std::string> fault;
};

// Where an end record's signature begins in the places libzip looks for one (the file's last
// 22 + 65536 bytes), in file order; none in a file too short for a record. Whether what follows
// makes sense is not looked at.
std::vector<std::uint64_t> end_record_offsets(const ByteSource& source);

// The members of the one central directory that libzip would read. Throws ZipLayoutError when no
// end record leads to a directory libzip could read, or when more than one does.
std::vector<DirectoryMember> read_central_directory(const ByteSource& source);

// Whether each member's extent shares a byte with another member's (faulty members take part in
// none); by index, in the order given. O(n log n).
std::vector<bool> overlapping_members(const std::vector<DirectoryMember>& members);

}  // namespace pagewell::archive
