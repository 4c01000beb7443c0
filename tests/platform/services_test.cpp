#include "platform/platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <optional>
#include <string>

#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

namespace {

// Each test leaves the services as the program finds them.
class ServicesTest : public ::testing::Test {
protected:
    // The registered functions hold references to local variables of the test body, which are gone
    // by now. Left in place, they would be called by the next test with dangling references.
    void TearDown() override {
        platform::set_beeper({});
        platform::set_sound_player({});
        platform::set_clipboard_emptier({});
    }
};

}  // namespace

TEST_F(ServicesTest, BeepsReachTheRegisteredBeeperUntilItIsRemoved) {
    std::vector<std::pair<int, int>> beeps;
    platform::set_beeper([&](int hz, int ms) { beeps.emplace_back(hz, ms); });
    platform::beep(1500, 40);
    platform::beep(700, 40);
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{1500, 40}, {700, 40}}));

    platform::set_beeper({});
    platform::beep(1000, 30);  // the system's own beep again
    EXPECT_EQ(beeps.size(), 2u);
}

TEST_F(ServicesTest, ARegisteredServiceMayReplaceItselfWhileRunning) {
    int calls = 0;
    // The function clears its own registration while it runs. The call must therefore keep the
    // running function alive to its end and hold no lock that registering needs; the second beep
    // no longer reaches it.
    platform::set_beeper([&](int, int) {
        ++calls;
        platform::set_beeper({});
    });
    platform::beep(1000, 30);
    platform::beep(1000, 30);
    EXPECT_EQ(calls, 1);
}

TEST_F(ServicesTest, SoundFilesPlayOnlyThroughARegisteredPlayer) {
    platform::play_sound_file("sounds/savenote.wav");  // nothing registered: nothing happens

    std::vector<fs::path> played;
    platform::set_sound_player([&](const fs::path& path) { played.push_back(path); });
    platform::play_sound_file(platform::path_from_utf8("sounds/opennote.wav"));
    EXPECT_EQ(played, std::vector<fs::path>{fs::path("sounds/opennote.wav")});
}

TEST_F(ServicesTest, ClipboardIsEmptiedThroughTheRegisteredEmptier) {
#ifndef _WIN32
    EXPECT_FALSE(platform::empty_clipboard());  // the toolkit's emptier is missing
#endif
    int calls = 0;
    // Captured by reference, so changing it later shows that each call passes on the emptier's
    // current answer.
    bool answer = true;
    platform::set_clipboard_emptier([&] {
        ++calls;
        return answer;
    });
    EXPECT_TRUE(platform::empty_clipboard());
    answer = false;
    EXPECT_FALSE(platform::empty_clipboard());
    EXPECT_EQ(calls, 2);
}

#ifdef _WIN32
namespace {

// The process's explicit application id as the Windows shell keeps it; none where the shell
// cannot tell (wine's shell32 answers E_NOTIMPL).
std::optional<std::wstring> explicit_app_user_model_id() {
    using GetAppId = HRESULT(WINAPI*)(PWSTR*);
    using FreeTaskMemory = void(WINAPI*)(LPVOID);
    // Only the Windows system folder is searched, so a library of the same name beside the program
    // is not picked up.
    const HMODULE shell32 = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE ole32 = ::LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const FARPROC get = shell32 ? ::GetProcAddress(shell32, "GetCurrentProcessExplicitAppUserModelID") : nullptr;
    const FARPROC free = ole32 ? ::GetProcAddress(ole32, "CoTaskMemFree") : nullptr;
    // The freeing function is needed as well, since the shell hands over memory that the caller
    // must release.
    if (!get || !free)
        return std::nullopt;
    PWSTR id = nullptr;
    // The step through a plain function pointer keeps GCC from warning about a cast between unlike
    // function types.
    const HRESULT result = reinterpret_cast<GetAppId>(reinterpret_cast<void (*)()>(get))(&id);
    if (result == E_NOTIMPL)
        return std::nullopt;
    // A failure other than E_NOTIMPL gives an empty string, not nullopt, so the test fails in that
    // case instead of being skipped. The text is copied before its memory is freed.
    std::wstring copy = SUCCEEDED(result) && id ? std::wstring(id) : std::wstring();
    if (id)
        reinterpret_cast<FreeTaskMemory>(reinterpret_cast<void (*)()>(free))(id);
    return copy;
}

}  // namespace

TEST_F(ServicesTest, AppUserModelIdBecomesTheProcessesExplicitId) {
    platform::set_app_user_model_id("Orrinvale.Pagewell");
    const std::optional<std::wstring> kept = explicit_app_user_model_id();
    if (!kept)
        GTEST_SKIP() << "this system's shell does not tell a process its explicit application id";
    EXPECT_EQ(*kept, L"Orrinvale.Pagewell");
}
#else
TEST_F(ServicesTest, AppUserModelIdIsAcceptedAnywhere) {
    // An exception here would still fail the test, as the skip comes only after the call.
    platform::set_app_user_model_id("Orrinvale.Pagewell");
    GTEST_SKIP() << "only the Windows shell keeps an application id; here the call leaves nothing to see";
}
#endif
