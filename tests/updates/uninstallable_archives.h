#pragma once

// Archives that pass as zip archives but that the installer would not install: once the program
// has handed one over and ended, nobody would be left to tell the user. The update's check refuses
// each before the hand-over, and the installer refuses each too.

#include "platform/platform.h"
#include "support/zip_fixture.h"

#include <string>
#include <vector>

namespace pw_update_test {

struct UninstallableArchive {
    const char* what;
    std::string bytes;
    std::string reason;  // the check's error text
    // Only Windows' file system could not hold it; elsewhere it is installed.
    bool only_on_windows = false;

    bool refused_here() const { return !only_on_windows || pagewell::platform::is_windows; }
};

// What the installer installs: the control beside the table.
inline std::string installable_archive() {
    return pw_test::make_zip({{"Pagewell", "new program"}, {"sounds/", ""}, {"sounds/open.wav", "wave"}, {".hidden", "h"}});
}

inline std::vector<UninstallableArchive> uninstallable_archives() {
    const std::string good = pw_test::make_zip({{"Pagewell", "new program"}, {"sounds/open.wav", "wave"}});
    // The end record's member counts and directory size zeroed: it lists no member, although the
    // members are still there.
    std::string listing_none = good;
    for (std::size_t at = good.size() - 22 + 8; at < good.size() - 22 + 16; ++at)
        listing_none[at] = '\0';
    const std::string no_file = "The archive holds no file to install";
    const std::string overlap = "Cannot extract 'Pagewell': its data overlaps another member's";
    using Fault = pw_test::FirstEndRecordFault;
    return {
        {"an empty archive", pw_test::make_zip({}), no_file},
        {"a damaged end record", listing_none, no_file},
        {"only a hidden member", pw_test::make_zip({{".settings", "hidden"}}), no_file},
        {"only the folder \"./\"", pw_test::make_zip({{"./", ""}}), no_file},
        {"only the folder \"../\"", pw_test::make_zip({{"../", ""}}), no_file},
        {"folders and hidden files only", pw_test::make_zip({{"sounds/", ""}, {".git/config", "c"}}), no_file},
        {"a member named \"\"", pw_test::make_zip({{"Pagewell", "new"}, {"", "nameless"}}),
         "Cannot extract '': its name holds no file name"},
        {"a member named \"..\"", pw_test::make_zip({{"..", "dots"}}), "Cannot extract '..': its name holds no file name"},
        {"a member named \"...\"", pw_test::make_zip({{"...", "dots"}}),
         "Cannot extract '...': its name holds no file name"},
        {"a file, then a member in a folder of its name", pw_test::make_zip({{"x", "file"}, {"x/y", "in x"}}),
         "Cannot extract 'x/y': its folder 'x' is the file 'x' of the same archive"},
        {"a member in a folder, then a file of the folder's name", pw_test::make_zip({{"x/y", "in x"}, {"x", "file"}}),
         "Cannot extract 'x': its path 'x' is a folder of 'x/y' in the same archive"},
        {"\"x.\" and \"x/y\"", pw_test::make_zip({{"x.", "file"}, {"x/y", "in x"}}),
         "Cannot extract 'x/y': its folder 'x' is the file 'x.' of the same archive"},
        {"the program and a folder of its name",
         pw_test::make_zip({{"Pagewell", "new program"}, {"Pagewell/readme.txt", "readme"}}),
         "Cannot extract 'Pagewell/readme.txt': its folder 'Pagewell' is the file 'Pagewell' of the same archive"},
        {"a name longer than 255 bytes", pw_test::make_zip({{"Pagewell", "new"}, {"sounds/" + std::string(256, 's'), "s"}}),
         "Cannot extract 'sounds/" + std::string(256, 's') + "': the name '" + std::string(256, 's') +
             "' is longer than 255 " + (pagewell::platform::is_windows ? "characters" : "bytes")},
        // libzip hands out a name of printable ASCII, tabs and line ends as it is stored (other
        // control bytes turn it into a name in code page 437, where they are symbols).
        {"a tab in a name", pw_test::make_zip({{"Pagewell", "new"}, {"read\tme.txt", "r"}}),
         "Cannot extract 'read\\tme.txt': the name 'read\\tme.txt' holds a control character, which Windows "
         "does not allow",
         true},
        {"\"Readme\" and \"README/x\"", pw_test::make_zip({{"Pagewell", "new"}, {"Readme", "r"}, {"README/x", "x"}}),
         "Cannot extract 'README/x': its folder 'README' is the file 'Readme' of the same archive", true},
        {"overlapping members",
         pw_test::make_zip({{"Pagewell", std::string(300, 'P')}, pw_test::member_sharing_data("Pagewell.bak", 0)}),
         overlap},
        {"two end records, the first naming disk 1", pw_test::two_end_record_zip(Fault::disk_number), overlap},
        {"two end records, the first counting apart", pw_test::two_end_record_zip(Fault::entries_on_disk), overlap},
        {"two end records, the first with a comment too long", pw_test::two_end_record_zip(Fault::comment_length),
         overlap},
        {"two end records, the first with a directory too long", pw_test::two_end_record_zip(Fault::directory_size),
         overlap},
    };
}

}  // namespace pw_update_test
