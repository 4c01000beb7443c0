/*
 * Tests which file names is_windows_device_name takes for Windows devices, with one list it must
 * accept and one of near misses it must refuse.
 */
#include "text/device_names.h"

#include <gtest/gtest.h>

#include <string>

namespace pagewell::text {
namespace {

TEST(TextDeviceNames, TheDevicesInEveryCaseAndWithAnySuffix) {
    // What counts is the part before the first dot without its trailing spaces: "COM1 . x" is
    // COM1. Superscript one, two and three count as digits.
    const char* const devices[] = {
        "CON", "prn", "Aux", "nUL", "CONIN$", "conout$", "Conin$.txt", "COM0", "com9", "LPT0", "lpt5",
        "COM\u00B9", "com\u00B2", "LPT\u00B3", "lpt\u00B9.log",
        "con.txt", "NUL.tar.gz", "aux.", "CON ", "CON  .txt", "PRN..", "COM1 . x", "con.",
    };
    for (const std::string name : devices)
        EXPECT_TRUE(is_windows_device_name(name)) << name;
}

TEST(TextDeviceNames, NamesThatOnlyLookLikeDevices) {
    // Superscript four and zero do not count, nor is a tab or no-break space trimmed.
    const char* const files[] = {
        "", ".", "CONSOLE", "CONIN", "CONOUT", "CONIN$$", "CON$", "COM", "LPT", "COM10", "LPT00",
        "COM\u2074", "COM\u2070", "COM\u00B9\u00B9", "COMx", " CON", "_CON", "CON_", "CON\u00A0",
        "CON\t", "xNUL", "NUL-1", ".CON", "\u0421ON",  // a Cyrillic Es
        "COM\xEF\xBC\x91",  // a fullwidth one
    };
    for (const std::string name : files)
        EXPECT_FALSE(is_windows_device_name(name)) << name;
}

}  // namespace
}  // namespace pagewell::text
