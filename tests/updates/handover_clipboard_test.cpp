// The hand-over ends the program without closing its window: what the user copied in the editor
// just before must still be handed to the system, and the program must still end cleanly.

#include "handover_fixture.h"

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace pw_handover_test;

namespace {

#ifdef _WIN32
// The system clipboard's text; nullopt when it holds none.
std::optional<std::wstring> clipboard_text() {
    if (!::OpenClipboard(nullptr))
        return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void empty_clipboard() {
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
}
#endif

}  // namespace

TEST(HandoverClipboardTest, TextCopiedInTheEditorOutlivesTheProgramThatHandsOverAndEnds) {
    HandoverFolders folders;
    const std::string copied = "copied just before the install";
#ifdef _WIN32
    empty_clipboard();
#endif

    // Exit status 0: the program ended through the hand-over, without crashing on its way out.
    ASSERT_EQ(folders.run_probe({copied}), 0);
    const auto [pid_line, database_line, rest] = folders.state_lines();
    EXPECT_EQ(pid_line.rfind("pid ", 0), 0u) << pid_line;
    EXPECT_EQ(database_line, "database closed");
    EXPECT_EQ(rest, "") << "the program went on after the hand-over";
    folders.started.add(std::stoll(pw_test::read_record(folders.install / "installer-record.txt").lines.at("pid")));

#ifdef _WIN32
    // The system keeps the text; on Linux the toolkit serves it only while the program runs.
    EXPECT_EQ(clipboard_text(), std::wstring(copied.begin(), copied.end()));
    empty_clipboard();
#endif
}
