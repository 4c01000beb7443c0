// Reads the manifest back out of the built executables, as Windows' loader would find it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The build machine's absolute path, as the program sees it under wine (drive Z: is the root).
std::wstring windows_path(const std::string& build_path) {
    // Only a path that starts with a slash gets the drive: "/out/a.exe" becomes "Z:\out\a.exe".
    std::string p = build_path;
    if (!p.empty() && p.front() == '/')
        p = "Z:" + p;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    // Without an output buffer the call only returns the length needed. The input length is
    // explicit, so no terminator is counted. Malformed UTF-8 gives 0 and thus an empty path.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p.data(), static_cast<int>(p.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, p.data(), static_cast<int>(p.size()), w.data(), n);
    return w;
}

// The manifest resource (type RT_MANIFEST, id 1) of an executable, or nothing.
std::string manifest_of(const std::string& exe) {
    // Mapped as data, the executable's code doesn't run and its imports aren't loaded.
    HMODULE module = LoadLibraryExW(windows_path(exe).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return {};
    std::string text;
    if (HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        if (HGLOBAL data = LoadResource(module, res)) {
            const auto* bytes = static_cast<const char*>(LockResource(data));
            // The resource has no terminator to rely on, so its size is asked for. The copy must
            // be made before FreeLibrary unmaps the bytes.
            text.assign(bytes, SizeofResource(module, res));
        }
    }
    FreeLibrary(module);
    return text;
}

void expect_pagewell_manifest(const std::string& exe) {
    SCOPED_TRACE(exe);
    const std::string m = manifest_of(exe);
    // A failed assertion leaves only this function; the calling test goes on with its other
    // checks.
    ASSERT_FALSE(m.empty()) << "no manifest resource";
    // The manifest is searched as plain text, so spacing and attribute order must match exactly.
    EXPECT_NE(m.find(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"), std::string::npos);
    EXPECT_NE(m.find(R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)"),
              std::string::npos);
    EXPECT_NE(m.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos);
    EXPECT_NE(m.find(R"(publicKeyToken="6595b64144ccf1df")"), std::string::npos);
}

// Any failure to open or read the file gives false, which the tests report as a failure.
bool is_gui_subsystem(const std::string& exe) {
    HANDLE file = CreateFileW(windows_path(exe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> head(4096);
    DWORD got = 0;
    const BOOL ok = ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(file);
    if (!ok || got < sizeof(IMAGE_DOS_HEADER))
        return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
    // The sign is checked before the cast, and the headers must lie wholly within the bytes read.
    // With 4096 bytes and headers of 264, the highest offset accepted is 3832.
    if (dos->e_lfanew < 0 || static_cast<DWORD>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > got)
        return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(head.data() + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

}  // namespace

TEST(WindowsExecutables, PagewellCarriesTheManifestAndIsAGuiProgram) {
    expect_pagewell_manifest(PAGEWELL_EXE);
    EXPECT_TRUE(is_gui_subsystem(PAGEWELL_EXE));
}

#ifdef TIDEMOVER_EXE
TEST(WindowsExecutables, TidemoverCarriesTheSameManifestAndIsAGuiProgram) {
    expect_pagewell_manifest(TIDEMOVER_EXE);
    // Two missing manifests would also be equal; the call above rules that out by failing on an
    // empty one.
    EXPECT_EQ(manifest_of(TIDEMOVER_EXE), manifest_of(PAGEWELL_EXE));
    // No console window opens when Pagewell starts it.
    EXPECT_TRUE(is_gui_subsystem(TIDEMOVER_EXE));
}
#endif
