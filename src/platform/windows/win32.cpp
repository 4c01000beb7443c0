/*
 * Converts text between UTF-8 and UTF-16 and turns the calling thread's last Win32 error into an
 * exception. Each conversion runs twice, first to measure the output and then to fill a string of
 * exactly that size, and malformed input is an error, not something to replace. A failed
 * conversion goes straight to throw_last_error, because another system call in between could
 * overwrite the error code.
 */
#include "platform/windows/win32.h"

#include <climits>
#include <system_error>

namespace pagewell::platform::win32 {

std::wstring widen(std::string_view utf8) {
    // The conversion call reports a length of zero as an error, so empty text has to return before
    // it.
    if (utf8.empty())
        return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(), "text too long to convert");
    const int length = static_cast<int>(utf8.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        throw_last_error("cannot convert UTF-8 text to UTF-16");
    // The input length is explicit, so needed includes no terminating null.
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed) != needed)
        throw_last_error("cannot convert UTF-8 text to UTF-16");
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    if (utf16.size() > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(), "text too long to convert");
    const int length = static_cast<int>(utf16.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        throw_last_error("cannot convert UTF-16 text to UTF-8");
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, utf8.data(), needed, nullptr,
                              nullptr) != needed)
        throw_last_error("cannot convert UTF-16 text to UTF-8");
    return utf8;
}

void throw_last_error(const std::string& what) {
    const DWORD error = ::GetLastError();
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

}  // namespace pagewell::platform::win32
