// The program's command line, the ANSI code page and file identity on Windows.

#include "platform/program_text.h"
#include "platform/windows/win32.h"

#include <shellapi.h>

namespace pagewell::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::string to_ansi_code_page(std::string_view utf8) {
    const UINT code_page = ::GetACP();
    if (code_page == CP_UTF8 || utf8.empty())
        return std::string(utf8);
    std::wstring wide;
    try {
        wide = win32::widen(utf8);
    } catch (const std::system_error&) {
        return std::string(utf8);
    }
    // No best-fit mapping: a character the code page lacks becomes "?", never a look-alike.
    const int length = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, "?", nullptr);
    if (needed <= 0)
        return std::string(utf8);
    std::string ansi(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), length, ansi.data(), needed, "?", nullptr);
    return ansi;
}

namespace {

bool identify(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Folders open only with backup semantics; no access right is needed to read the identity.
    const win32::Handle file(::CreateFileW(path.wstring().c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && ::GetFileInformationByHandle(file.get(), &info);
}

}  // namespace

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return identify(a, first) && identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace pagewell::platform
