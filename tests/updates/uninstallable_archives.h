#pragma once

// Archives that pass as zip archives but that the installer could not install: once the program
// has handed one over and ended, nobody would be left to tell the user.

#include "support/zip_fixture.h"

#include <string>
#include <vector>

namespace pw_update_test {

struct UninstallableArchive {
    const char* what;
    std::string bytes;
    std::string reason;  // the check's error text
};

inline std::vector<UninstallableArchive> uninstallable_archives() {
    const std::string good = pw_test::make_zip({{"Pagewell", "new program"}, {"sounds/open.wav", "wave"}});
    // The end record's member counts and directory size zeroed: it lists no member, although the
    // members are still there.
    std::string listing_none = good;
    for (std::size_t at = good.size() - 22 + 8; at < good.size() - 22 + 16; ++at)
        listing_none[at] = '\0';
    return {
        {"an empty archive", pw_test::make_zip({}), "The archive holds no member"},
        {"a damaged end record", listing_none, "The archive holds no member"},
        {"a member named \"\"", pw_test::make_zip({{"Pagewell", "new"}, {"", "nameless"}}),
         "Cannot extract '': its name holds no file name"},
        {"a member named \"..\"", pw_test::make_zip({{"..", "dots"}}), "Cannot extract '..': its name holds no file name"},
        {"a member named \"...\"", pw_test::make_zip({{"...", "dots"}}),
         "Cannot extract '...': its name holds no file name"},
        {"overlapping members",
         pw_test::make_zip({{"Pagewell", std::string(300, 'P')}, pw_test::member_sharing_data("Pagewell.bak", 0)}),
         "Cannot extract 'Pagewell': its data overlaps another member's"},
    };
}

}  // namespace pw_update_test
