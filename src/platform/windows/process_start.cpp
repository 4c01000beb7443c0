// Starting processes on Windows: the child inherits exactly its three standard handles, named in
// a handle list, however many inheritable handles other threads of the program hold at the time.

#include "platform/processes.h"
#include "platform/windows/win32.h"

#include <optional>
#include <system_error>
#include <vector>

namespace pagewell::platform {

namespace fs = std::filesystem;

namespace {

// The TRUE makes the handle inheritable, which every handle named in a handle list must be. A
// failed open comes back as an invalid handle, so that each caller can throw its own kind of
// error.
win32::Handle open_inheritable(const wchar_t* path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return win32::Handle(::CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// An attribute list with a single entry: the handles the child may inherit. The system keeps a
// pointer to the caller's array instead of copying it, so `inherited` must stay alive and
// unchanged for as long as this object. Copying is disabled because list_ points into storage_ and
// the destructor deletes the list.
class AttributeList {
public:
    explicit AttributeList(std::vector<HANDLE>& inherited) {
        // The first call is expected to fail: with no buffer it only writes the number of bytes
        // needed into size.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size))
            win32::throw_last_error("cannot prepare a process start");
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                         inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
            // The error is saved first because the cleanup call could overwrite it. The list is
            // deleted by hand because a constructor that throws never gets its destructor run.
            const DWORD error = ::GetLastError();
            ::DeleteProcThreadAttributeList(list_);
            throw std::system_error(static_cast<int>(error), std::system_category(), "cannot prepare a process start");
        }
    }
    ~AttributeList() { ::DeleteProcThreadAttributeList(list_); }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The common path of start_detached and start_hidden, which differ only in flags and output. A
// null output means the null device. The caller keeps ownership of output, which must stay open
// until this returns.
ProcessId create(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                 HANDLE output, DWORD flags) {
    // Resolved against the caller's current folder, so `folder`, where the child will run, has no
    // influence on which program is found.
    const fs::path absolute_program = fs::absolute(program);
    const win32::Handle null_device = open_inheritable(L"NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (!null_device.valid())
        win32::throw_last_error("cannot open the null device");
    if (!output)
        output = null_device.get();

    // Each handle is listed once, since CreateProcessW rejects a list with duplicates. A hidden
    // start lists one handle, a detached start two: the null device and the log.
    std::vector<HANDLE> inherited{null_device.get()};
    if (output != null_device.get())
        inherited.push_back(output);
    const AttributeList attributes(inherited);

    STARTUPINFOEXW startup{};
    // The size of the extended structure, together with EXTENDED_STARTUPINFO_PRESENT below, makes
    // the system read lpAttributeList.
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.get();
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = attributes.get();

    std::vector<std::string> words{path_to_utf8(absolute_program)};
    words.insert(words.end(), args.begin(), args.end());
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring command_line = win32::widen(windows_command_line(words));
    const std::wstring application = absolute_program.wstring();
    const std::wstring directory = fs::absolute(folder).wstring();

    PROCESS_INFORMATION started{};
    // Inheritance has to be TRUE for the handle list to work; the list then narrows it to the
    // named handles. The program is passed separately, so the system does not have to search for
    // it by the first word of the command line. The null environment gives the child a copy of the
    // caller's.
    if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                          directory.c_str(), &startup.StartupInfo, &started))
        win32::throw_last_error("cannot start " + path_to_utf8(absolute_program));
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    // Closing the two handles does not end the child. With no handle kept, the id can go to
    // another process once the child has ended.
    return started.dwProcessId;
}

}  // namespace

// The log is opened before anything is started, so a log that cannot be opened leaves no process
// behind.
ProcessId start_detached(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                         const fs::path& log) {
    // Append-only access: every write lands at the end, also when another process appends too.
    const win32::Handle output = open_inheritable(log.wstring().c_str(), FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!output.valid())
        throw fs::filesystem_error("cannot open the log", log,
                                   std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    return create(program, args, folder, output.get(), DETACHED_PROCESS);
}

ProcessId start_hidden(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder) {
    return create(program, args, folder, nullptr, CREATE_NO_WINDOW);
}

fs::path command_interpreter() {
    // Named by its full path: a bare "cmd.exe" would be looked for in the program's folder first.
    wchar_t system_folder[MAX_PATH + 1];
    const UINT length = ::GetSystemDirectoryW(system_folder, MAX_PATH + 1);
    // On success the length leaves out the terminating null: C:\Windows\System32 gives 19. Zero
    // means failure, and a value above MAX_PATH is the size a larger buffer would need.
    if (length == 0 || length > MAX_PATH)
        win32::throw_last_error("cannot find the system folder");
    return fs::path(std::wstring(system_folder, length)) / L"cmd.exe";
}

ProcessId current_process_id() {
    return ::GetCurrentProcessId();
}

}  // namespace pagewell::platform
