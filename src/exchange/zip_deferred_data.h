#pragma once

// An entry's data for libzip, read only when libzip writes the entry: libzip reads every entry's
// data when the archive is closed, so data handed over beforehand would all be held until then.

#include <exception>
#include <functional>
#include <string>

struct zip;
struct zip_source;

namespace pagewell::exchange {

// `load` is called when libzip first asks for the entry, and its data is let go as soon as libzip
// has read it, so one entry's data is held at a time. The first error that `load` throws is kept
// in `failure` (libzip itself passes on only a code), for the writer to throw once libzip gives up.
::zip_source* deferred_data(::zip* archive, std::function<std::string()> load, std::exception_ptr& failure);

}  // namespace pagewell::exchange
