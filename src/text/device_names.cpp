#include "text/device_names.h"

#include <array>
#include <string>

namespace pagewell::text {

bool is_windows_device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    // ASCII letters only: no other character upper-cases to one of the names' letters on Windows.
    std::string upper(stem);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::array<std::string_view, 6> plain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : plain)
        if (upper == device)
            return true;
    const std::string_view text(upper);
    if (text.size() < 4 || (text.substr(0, 3) != "COM" && text.substr(0, 3) != "LPT"))
        return false;
    const std::string_view number = text.substr(3);
    if (number.size() == 1)
        return number[0] >= '0' && number[0] <= '9';
    return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

}  // namespace pagewell::text
