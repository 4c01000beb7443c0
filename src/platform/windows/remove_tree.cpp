// Removing a folder tree on Windows, going on past failures and never following a reparse point.

#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <string>
#include <vector>

namespace pagewell::platform {

namespace {

bool gone() {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes one entry that is not a folder to descend into: a file, or a link of either kind (a
// folder link or junction is removed as a folder, which removes the link and not its target).
bool remove_entry(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ::RemoveDirectoryW(path.c_str()) != 0 || gone();
    return ::DeleteFileW(path.c_str()) != 0 || gone();
}

}  // namespace

bool remove_tree(const std::filesystem::path& path) {
    const std::wstring top = path.wstring();
    const DWORD top_attributes = ::GetFileAttributesW(top.c_str());
    if (top_attributes == INVALID_FILE_ATTRIBUTES)
        return gone();
    if (!(top_attributes & FILE_ATTRIBUTE_DIRECTORY) || (top_attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return remove_entry(top, top_attributes);

    // Folders are listed on the way down and removed on the way back up.
    struct Step {
        std::wstring folder;
        bool listed;
    };
    std::vector<Step> stack{{top, false}};
    while (!stack.empty()) {
        if (stack.back().listed) {
            ::RemoveDirectoryW(stack.back().folder.c_str());
            stack.pop_back();
            continue;
        }
        stack.back().listed = true;
        const std::wstring folder = stack.back().folder;
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = folder + L"\\" + name;
            const bool real_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                     !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            if (real_folder)
                stack.push_back({child, false});
            else
                remove_entry(child, found.dwFileAttributes);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return ::GetFileAttributesW(top.c_str()) == INVALID_FILE_ATTRIBUTES && gone();
}

}  // namespace pagewell::platform
