#pragma once

// Every operating-system service the program uses, behind one header. posix/ holds the
// implementation the tests run on Linux; windows/ the Win32 one.

#include "text/datetime.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::platform {

// Paths from and to UTF-8, never through the ANSI code page on Windows.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// Folder of the running executable.
std::filesystem::path executable_dir();

// The user's private temporary folder. On POSIX a stable "pagewell-<uid>" folder in the system
// temporary directory with mode 0700, refused (std::runtime_error) when it is a link or owned by
// someone else; on Windows the user's own temporary folder.
std::filesystem::path user_temp_dir();

// Beeps at `frequency_hz` for `duration_ms`. Tests replace the beeper with a recorder.
void beep(int frequency_hz, int duration_ms);
using Beeper = std::function<void(int frequency_hz, int duration_ms)>;
void set_beeper(Beeper beeper);  // an empty function restores the system's

// Plays a sound file asynchronously through the player that the GUI registers (this layer does
// not link the toolkit); without one nothing plays. Tests register a recorder.
using SoundPlayer = std::function<void(const std::filesystem::path&)>;
void set_sound_player(SoundPlayer player);
void play_sound_file(const std::filesystem::path& path);

// File times with fractions of a second.
using FileTime = std::chrono::sys_time<std::chrono::microseconds>;
void set_file_times(const std::filesystem::path& path, FileTime access, FileTime modification);
FileTime file_modification_time(const std::filesystem::path& path);

// Files that must survive a power cut once written. flush_file_to_disk returns when the file's
// contents are on the disk (fsync; FlushFileBuffers on Windows). rename_durably renames a file,
// replacing one of the new name, and returns when the new name is on the disk: on POSIX the
// folder is synced after the rename; Windows cannot flush a folder that way, so the rename itself
// is written through (MoveFileExW with MOVEFILE_WRITE_THROUGH). Both throw
// std::filesystem::filesystem_error.
void flush_file_to_disk(const std::filesystem::path& path);
void rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// A claim on a file that a process is still writing. The claim is an operating-system lock, so it
// ends with its holder however that ends (a kill included); a second claim on the same file fails
// while the first lasts, in this process as in any other. The lock never covers the bytes of the
// file (flock on POSIX, independent of SQLite's own byte-range locks; on Windows a range far
// past any data), and the file may be renamed or deleted while claimed. On POSIX, do not release
// a claim while this process still has the file open through SQLite: closing any descriptor of a
// file drops the process's byte-range locks on it.
class FileClaim {
public:
    FileClaim() = default;
    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;
    ~FileClaim();

    bool held() const { return handle_ != invalid_handle; }
    void release();

private:
    friend FileClaim create_claimed_file(const std::filesystem::path& path);
    friend std::optional<FileClaim> try_claim_file(const std::filesystem::path& path);
    static constexpr std::intptr_t invalid_handle = -1;
    explicit FileClaim(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = invalid_handle;  // a file descriptor, or a Windows HANDLE
};

// Creates a new, empty file (an existing one is an error) and claims it.
FileClaim create_claimed_file(const std::filesystem::path& path);
// Claims an existing file; none when another claim holds it or the file is gone.
std::optional<FileClaim> try_claim_file(const std::filesystem::path& path);

// Removes a file or a whole folder tree, going on past each entry that cannot be removed (the
// rest still goes). A symbolic link (on Windows any reparse point) is removed itself, never
// followed, so a link planted inside the tree cannot lead the removal out of it. Returns whether
// nothing is left at `path`; a path that does not exist counts as removed.
bool remove_tree(const std::filesystem::path& path);

// Local time <-> UTC for date-times without a zone, by the system's time-zone rules. A local time
// that happens twice (clocks going back) means its earlier instant; one that never happens (clocks
// going forward) is read with the offset in force before the change. Invalid fields throw
// std::invalid_argument.
text::DateTime utc_to_local(const text::DateTime& utc);
text::DateTime local_to_utc(const text::DateTime& local);
text::DateTime now_utc();
text::DateTime now_local();
FileTime to_file_time(const text::DateTime& utc);
text::DateTime from_file_time(FileTime t);

// Bytes from the operating system's CSPRNG.
std::vector<std::uint8_t> secure_random_bytes(std::size_t count);
// A uniformly distributed number in [0, bound), unbiased by rejection; bound > 0.
std::uint64_t secure_random_below(std::uint64_t bound);

// The application user model id of the process (Windows shell); nothing on POSIX.
void set_app_user_model_id(const std::string& id);

// The name of the calling thread, as log records show it. Threads that were never named are
// "Thread-<n>"; the program names its GUI thread "MainThread" at start.
void set_current_thread_name(const std::string& name);
std::string current_thread_name();

// Empties the system clipboard. On Windows directly; on POSIX through the emptier that the GUI
// registers (nothing is emptied without one). A registered emptier is used on every system, so
// tests can record the call. Returns whether it was emptied.
using ClipboardEmptier = std::function<bool()>;
void set_clipboard_emptier(ClipboardEmptier emptier);
bool empty_clipboard();

// Turns what this program offers on the system clipboard into data the system keeps, so it stays
// there after the program and the code that offered it are gone. On Windows a text control's cut
// or copy leaves its library's own object on the clipboard, which that library serves on demand;
// nothing is done where the clipboard holds none of this program's.
void keep_clipboard_contents();

// Once at the program's start: freed memory stays with the program for its next use, up to
// 128 MiB of it, instead of going back to the system at once. Converting a web page of a few
// megabytes takes buffers of tens of megabytes; handed back at the end of each page, they came
// again as fresh pages (a page fault every 4 KiB), so that a page four times larger than another
// cost more than four times as much. Nothing on Windows, whose heap has rules of its own.
void keep_freed_memory_for_reuse();

}  // namespace pagewell::platform

// Further services, each in a header of its own.
#include "platform/message_box.h"
#include "platform/processes.h"
#include "platform/program_text.h"
