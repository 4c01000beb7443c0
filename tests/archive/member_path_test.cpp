/*
 * Runs staged_path_parts over a table of raw member names and compares each result with the parts
 * listed beside it. The expected parts never hold a separator, a colon or a "..", and reserved
 * device names gain a leading underscore.
 */
#include "archive/member_path.h"

#include <gtest/gtest.h>

using pagewell::archive::staged_path_parts;
using Parts = std::vector<std::string>;

TEST(MemberPathTest, HostileNamesBecomePlainPartsBelowTheStagingFolder) {
    struct Case {
        const char* name;
        Parts parts;
    };
    // A letter and colon are dropped only at the very front: "x:y" gives "y", while "1:x" and
    // "dir/x:y" keep the colon's place as an underscore.
    const Case cases[] = {
        {"../x", {"x"}},
        {"..\\..\\x", {"x"}},
        {"C:\\x", {"x"}},
        {"c:/Windows/x", {"Windows", "x"}},
        {"\\\\server\\share\\x", {"x"}},
        {"//server/share/dir/x", {"dir", "x"}},
        {"\\\\server", {"server"}},
        {"a/../../b", {"a", "b"}},
        {"./a/./b/", {"a", "b"}},
        {"/abs", {"abs"}},
        {"x:y", {"y"}},
        {"dir/x:y", {"dir", "x_y"}},
        {"1:x", {"1_x"}},
        {"q?.txt", {"q_.txt"}},
        {"a<b>c|d\"e*f", {"a_b_c_d_e_f"}},
        {"trailing. . ", {"trailing"}},
        {"dots.../x", {"dots", "x"}},
        {"...", {}},
        {"", {}},
        {"/", {}},
        {"con.txt", {"_con.txt"}},
        {"dir/LPT1", {"dir", "_LPT1"}},
        {"Com9.log.txt", {"_Com9.log.txt"}},
        {"nul .txt", {"_nul .txt"}},
        {"aux", {"_aux"}},
        {"COM10", {"COM10"}},
        {"COM0", {"_COM0"}},
        {"CONIN$", {"_CONIN$"}},
        {"dir/conout$.txt", {"dir", "_conout$.txt"}},
        {"com\u00b9", {"_com\u00b9"}},
        {"LPT\u00b3.log", {"_LPT\u00b3.log"}},
        {"COM\u2074", {"COM\u2074"}},
        {"console.txt", {"console.txt"}},
        {"Über/ノート.txt", {"Über", "ノート.txt"}},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ does not stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(staged_path_parts(c.name), c.parts);
    }
}
