#pragma once

// Sources of our own for libzip, which reads every entry's data and writes the whole archive only
// when the archive is closed: an archive written straight into a file, and an entry whose data is
// read only at that moment. Both keep the first error they meet (libzip itself passes on only a
// code) for the writer to throw once libzip gives up.

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

struct zip;
struct zip_source;

namespace pagewell::exchange {

// A writable source that starts empty and, when the archive is written, puts the bytes into
// `file` (created, or emptied first). Only ever written: it reads as empty.
::zip_source* file_sink(const std::filesystem::path& file, std::exception_ptr& failure);

// An entry's data, which `load` returns when libzip first asks for the entry; it is let go as soon
// as libzip has read it, so one entry's data is held at a time.
::zip_source* deferred_data(::zip* archive, std::function<std::string()> load, std::exception_ptr& failure);

}  // namespace pagewell::exchange
