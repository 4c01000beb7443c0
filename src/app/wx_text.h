#pragma once

// UTF-8 text to and from the toolkit's strings. The build forbids implicit conversions, which
// would go through the C locale.

#include <wx/string.h>

#include <string>
#include <string_view>

namespace pagewell::app {

inline wxString wxs(std::string_view utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

inline std::string utf8(const wxString& text) {
    return text.utf8_string();
}

}  // namespace pagewell::app
