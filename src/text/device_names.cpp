/*
 * Reduces a file name to its lower-cased stem, then compares that with the fixed names and the
 * numbered ones.
 */
#include "text/device_names.h"

#include "text/case.h"

#include <array>
#include <string>

namespace pagewell::text {

bool is_windows_device_name(std::string_view name) {
    // Without a full stop, find gives npos and the whole name is taken; "nul.tar.gz" becomes
    // "nul".
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    // ASCII letters only: no other character upper-cases to one of the names' letters on Windows.
    const std::string lower = ascii_lower(stem);
    static constexpr std::array<std::string_view, 6> plain{"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const std::string_view device : plain)
        if (lower == device)
            return true;
    const std::string_view text(lower);
    if (text.size() < 4 || (text.substr(0, 3) != "com" && text.substr(0, 3) != "lpt"))
        return false;
    const std::string_view number = text.substr(3);
    if (number.size() == 1)
        return number[0] >= '0' && number[0] <= '9';
    // Each superscript is two bytes in UTF-8, so the one-byte test above misses it. "com10" also
    // gets here and is no device.
    return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

}  // namespace pagewell::text
