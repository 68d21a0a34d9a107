#include "tool/common/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "d88/image_file.h"
#include "d88/native_path.h"
#include "d88/system_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <vector>

#include "tool/common/console.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// <windows.h> makes ReplaceFile a macro for its own ReplaceFileA; ours keeps its name.
#undef ReplaceFile
#else
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In a browser (the page of tool/web) the C library's iconv knows plain Shift_JIS only, without
// what code page 932 adds (NEC's circled numbers, IBM's extensions). The browser's decoder for
// "shift_jis" is code page 932, and decodes every one- and two-byte sequence as the C library of
// a Linux system does, but for a byte 0x80 of its own, which it makes U+0080: that is taken as
// not decoding, as there. Writes the UTF-8 text of the `size` bytes at `bytes` into `out` (room
// for `outSize` bytes) and gives its length; -1 when they do not decode, -2 when the browser
// has no such decoder, -3 when the text does not fit.
// clang-format off
EM_JS(int, BrowserShiftJisToUtf8, (const char* bytes, int size, char* out, int outSize), {
    var decoder;
    try {
        decoder = new TextDecoder('shift_jis', {fatal: true});
    } catch (e) {
        return -2;
    }
    var text;
    try {
        text = decoder.decode(HEAPU8.subarray(bytes, bytes + size));
    } catch (e) {
        return -1;
    }
    if (text.indexOf(String.fromCharCode(0x80)) >= 0) {
        return -1;
    }
    var written = new TextEncoder().encodeInto(text, HEAPU8.subarray(out, out + outSize));
    return written.read === text.length ? written.written : -3;
});
// clang-format on
#endif

namespace common::platform {
namespace {

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

#ifdef _WIN32

const char* const kFolderSeparators = "/\\:";
const bool kCommandsAreForCmd = true;

namespace {

std::string SystemErrorText(DWORD error) {
    return d88::SystemErrorCategory().message(static_cast<int>(error));
}

std::string LastErrorText() {
    return SystemErrorText(GetLastError());
}

// The temporary file that the console's handler removes, and whether one is guarded. The
// handler runs on a thread of its own, so both are taken under the lock.
SRWLOCK guardLock = SRWLOCK_INIT;
std::wstring* guardedName = nullptr;  // made once, never freed: the handler may run at any time
bool guarding = false;

BOOL WINAPI RemoveGuardedFileAndEnd(DWORD /*event*/) {
    AcquireSRWLockExclusive(&guardLock);
    if (guarding) {
        // The file was opened with FILE_SHARE_DELETE: it goes once the program ends.
        DeleteFileW(guardedName->c_str());
    }
    // The lock stays taken, so that the program ends without a rename; returning FALSE lets the
    // system's own handler end it, with the status of this event.
    return FALSE;
}

void GuardAgainstEndingEvents() {
    static const bool installed = [] {
        guardedName = new std::wstring();
        return SetConsoleCtrlHandler(RemoveGuardedFileAndEnd, TRUE) != 0;
    }();
    (void)installed;
}

// A stream over `handle`, which it then owns; null (the handle closed) when there is none.
std::FILE* StreamOver(HANDLE handle, std::string& reason) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        reason = ErrnoText(errno);
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        reason = ErrnoText(errno);
        _close(fd);
    }
    return file;
}

}  // namespace

EntryKind KindAt(const std::string& path, bool followLinks) {
    std::error_code error;
    const std::filesystem::path native = d88::NativePath(path);
    const std::filesystem::file_status status =
        followLinks ? std::filesystem::status(native, error)
                    : std::filesystem::symlink_status(native, error);
    switch (status.type()) {
        case std::filesystem::file_type::regular:
            return EntryKind::kFile;
        case std::filesystem::file_type::symlink:
            return EntryKind::kLink;
        case std::filesystem::file_type::directory:
            return EntryKind::kDirectory;
        case std::filesystem::file_type::none:
        case std::filesystem::file_type::not_found:
            return EntryKind::kNothing;
        default:
            return EntryKind::kOther;
    }
}

std::FILE* CreateTemporaryFile(const std::string& path, CreateFailure& failure,
                               std::string& reason) {
    failure = CreateFailure::kNone;
    GuardAgainstEndingEvents();
    const std::wstring native = d88::NativePath(path).wstring();
    AcquireSRWLockExclusive(&guardLock);
    const HANDLE handle = CreateFileW(native.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::FILE* file = nullptr;
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        const bool denied = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
        failure = taken    ? CreateFailure::kNameTaken
                  : denied ? CreateFailure::kFolderDenies
                           : CreateFailure::kOther;
        reason = SystemErrorText(error);
    } else {
        file = StreamOver(handle, reason);
        if (file == nullptr) {
            DeleteFileW(native.c_str());
        } else {
            *guardedName = native;
            guarding = true;
        }
    }
    ReleaseSRWLockExclusive(&guardLock);
    return file;
}

bool TakeAttributesOf(const std::string& original, std::FILE* file, std::string& reason) {
    const DWORD was = GetFileAttributesW(d88::NativePath(original).c_str());
    if (was == INVALID_FILE_ATTRIBUTES ||
        (was & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return true;
    }
    // Read-only is not among them: such a file is not replaced (see MayWriteFileAt). The new
    // file takes the folder's permissions, as every new file does.
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((was & kKept) == 0) {
        return true;
    }
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = (was & kKept) | FILE_ATTRIBUTE_ARCHIVE;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE ||
        SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) == 0) {
        reason = LastErrorText();
        return false;
    }
    return true;
}

bool MayWriteFileAt(const std::string& path, std::string& reason) {
    const DWORD attributes = GetFileAttributesW(d88::NativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return true;
    }
    reason = std::system_category().message(ERROR_ACCESS_DENIED);
    return false;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
    AcquireSRWLockExclusive(&guardLock);
    const bool replaced = MoveFileExW(d88::NativePath(from).c_str(), d88::NativePath(to).c_str(),
                                      MOVEFILE_REPLACE_EXISTING) != 0;
    if (replaced) {
        guarding = false;
    } else {
        reason = LastErrorText();
    }
    ReleaseSRWLockExclusive(&guardLock);
    return replaced;
}

void RemoveTemporaryFile(const std::string& path) {
    AcquireSRWLockExclusive(&guardLock);
    DeleteFileW(d88::NativePath(path).c_str());  // best effort
    guarding = false;
    ReleaseSRWLockExclusive(&guardLock);
}

bool FlushToStableStorage(std::FILE* file, std::string& reason) {
    if (std::fflush(file) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || FlushFileBuffers(handle) == 0) {
        reason = LastErrorText();
        return false;
    }
    return true;
}

bool SyncDirectoryOf(const std::string& /*path*/, std::string& /*reason*/) {
    // Windows has no sync of a directory: a rename is recorded in the file system's journal.
    return true;
}

std::FILE* OpenStream(const std::string& path, std::string& reason) {
    // Devices (NUL, CON) and pipes are no entries that the file functions see: opening the
    // name as it stands, creating nothing, tells what it is.
    const HANDLE handle = CreateFileW(d88::NativePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
        CloseHandle(handle);
        return nullptr;
    }
    return StreamOver(handle, reason);
}

namespace {

std::error_code LastErrorCode() {
    return {static_cast<int>(GetLastError()), d88::SystemErrorCategory()};
}

// The name of the file that `handle` reads, or empty when the system cannot tell.
std::string FileNameOf(HANDLE handle) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= name.size()) {
        return {};
    }
    name.resize(length);
    return console::Utf8FromUtf16(name);
}

// Copies what `in` delivers into `out` until it ends; false, with `error`, when reading or
// writing fails or more than d88::kMaxStreamedInput bytes come.
bool CopyWhole(HANDLE in, HANDLE out, std::error_code& error) {
    std::vector<char> chunk(std::size_t{1} << 20);
    std::size_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (ReadFile(in, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) == 0) {
            // The writer of a pipe closing it is the pipe's end.
            const DWORD failure = GetLastError();
            if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
                return true;
            }
            error = {static_cast<int>(failure), d88::SystemErrorCategory()};
            return false;
        }
        if (got == 0) {
            return true;
        }
        total += got;
        if (total > d88::kMaxStreamedInput) {
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        DWORD put = 0;
        if (WriteFile(out, chunk.data(), got, &put, nullptr) == 0 || put != got) {
            error = LastErrorCode();
            return false;
        }
    }
}

// Standard input copied whole into a new temporary file, which the system deletes once its last
// handle is closed: the one kept open here, by the program's end.
StandardInputFile CopyOfStandardInput(HANDLE in) {
    StandardInputFile input;
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD folderLength = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (folderLength == 0 || folderLength >= folder.size()) {
        input.openError = LastErrorCode();
        return input;
    }
    folder.resize(folderLength);
    for (int attempt = 0;; ++attempt) {
        const std::wstring name = folder + L"d88info-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(attempt) + L".stdin";
        const HANDLE copy =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (copy == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS && attempt < 100) {
                continue;
            }
            input.openError = LastErrorCode();
            return input;
        }
        // Left open on purpose: closing it deletes the file.
        (void)CopyWhole(in, copy, input.readError);
        input.path = console::Utf8FromUtf16(name);
        return input;
    }
}

StandardInputFile OpenStandardInput() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) {
        StandardInputFile input;
        input.openError = std::make_error_code(std::errc::bad_file_descriptor);
        return input;
    }
    // A file redirected to standard input is read by its name, by position, as on POSIX.
    if (GetFileType(in) == FILE_TYPE_DISK) {
        if (std::string name = FileNameOf(in); !name.empty()) {
            return {name, {}, {}};
        }
    }
    return CopyOfStandardInput(in);
}

}  // namespace

const StandardInputFile& StandardInput() {
    static const StandardInputFile input = OpenStandardInput();
    return input;
}

int StandardOutputInBinaryMode() {
    (void)std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY);
}

void RestoreStandardOutputMode(int mode) {
    (void)std::fflush(stdout);
    if (mode != -1) {
        (void)_setmode(_fileno(stdout), mode);
    }
}

int StandardStreamAt(const std::string& /*path*/) {
    return 0;  // Windows has no name for a program's own standard output
}

int StandardOutputUnwritable() {
    return _get_osfhandle(1) == -1 ? EBADF : 0;
}

bool TakesThePlaceOf(const std::string& output, const std::string& input) {
    // Symbolic links are rare on Windows, and no program but the system's own makes them.
    std::error_code error;
    return std::filesystem::equivalent(d88::NativePath(output), d88::NativePath(input), error);
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

bool ProcessRuns(unsigned long id) {
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        // ERROR_INVALID_PARAMETER: no process has that number; else (access denied) it runs.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

FolderLock::~FolderLock() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));  // which removes the file
    }
}

FolderLock::Taken FolderLock::Take(const std::string& folder, bool wait) {
    const std::wstring name = (d88::NativePath(folder) / L"d88cut.lock").wstring();
    constexpr DWORD kPause = 50;  // milliseconds between two tries
    // A lock file that another process has just closed is on its way out for a moment, in which
    // no one may open it: a few tries go past that.
    constexpr int kTriesWhileItGoes = 40;
    for (int deniedTries = 0;;) {
        const HANDLE handle = CreateFileW(
            name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(handle);
            return Taken::kTaken;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            if (!wait) {
                return Taken::kHeldElsewhere;
            }
        } else if (error != ERROR_ACCESS_DENIED || ++deniedTries > kTriesWhileItGoes ||
                   GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return Taken::kNotOffered;
        }
        Sleep(kPause);
    }
}

bool ShiftJisToUtf8(std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    constexpr UINT kShiftJisCodePage = 932;
    const int inLength = static_cast<int>(in.size());
    const int wideLength = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, in.data(),
                                               inLength, nullptr, 0);
    if (wideLength <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, in.data(), inLength,
                            wide.data(), wideLength) != wideLength) {
        return false;
    }
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (utf8Length <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(utf8Length));
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), utf8Length, nullptr,
                               nullptr) == utf8Length;
}

// ---- Started from Explorer

namespace {

// Under Wine ntdll has functions of Wine's own.
bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool IsModifierKey(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool AloneInItsConsole() {
    DWORD processes[2] = {};
    if (GetConsoleProcessList(processes, 2) != 1) {
        return false;
    }
    if (!RunsUnderWine()) {
        return true;
    }
    const HWND window = GetConsoleWindow();
    return window != nullptr && IsWindowVisible(window) != 0;
}

void WaitForKeyPress() {
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return;
    }
    // Keys pressed while the program worked do not count.
    (void)FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (ReadConsoleInputW(input, &record, 1, &got) == 0 || got == 0) {
            break;  // the console is gone
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
            !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
            break;
        }
    }
    CloseHandle(input);
}

bool MakeFolder(const std::string& path, bool& blocked, std::string& reason) {
    blocked = false;
    const std::wstring native = d88::NativePath(path).wstring();
    if (CreateDirectoryW(native.c_str(), nullptr) != 0) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        const DWORD attributes = GetFileAttributesW(native.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return true;
        }
        blocked = true;
        return false;
    }
    reason = SystemErrorText(error);
    return false;
}

#else

const char* const kFolderSeparators = "/";
const bool kCommandsAreForCmd = false;

namespace {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::kFile;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::kLink;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::kDirectory;
    }
    if (S_ISCHR(mode)) {
        return EntryKind::kCharacterDevice;
    }
    if (S_ISFIFO(mode)) {
        return EntryKind::kFifo;
    }
    if (S_ISBLK(mode)) {
        return EntryKind::kBlockDevice;
    }
    if (S_ISSOCK(mode)) {
        return EntryKind::kSocket;
    }
    return EntryKind::kOther;
}

bool IsStream(EntryKind kind) {
    return kind == EntryKind::kCharacterDevice || kind == EntryKind::kFifo;
}

// The temporary file that a signal removes, and whether one is guarded. The handler reads the
// name only while `guarding` is set, and the name is written only while it is not.
char guardedName[PATH_MAX];
volatile std::sig_atomic_t guarding = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Async-signal-safe: it removes the one name made ready beforehand, and ends the program as the
// signal would have ended it.
extern "C" void RemoveGuardedFileAndEnd(int signalNumber) {
    if (guarding != 0) {
        (void)unlink(guardedName);
    }
    (void)std::signal(signalNumber, SIG_DFL);
    (void)std::raise(signalNumber);  // delivered once the handler returns
}

void GuardAgainstEndingSignals() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = RemoveGuardedFileAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : kEndingSignals) {
            sigaddset(&action.sa_mask, signalNumber);
        }
        for (const int signalNumber : kEndingSignals) {
            // A signal that the program was started to ignore (nohup, a shell that ignores
            // SIGPIPE) stays ignored.
            struct sigaction previous {};
            if (sigaction(signalNumber, nullptr, &previous) == 0 &&
                previous.sa_handler != SIG_IGN) {
                (void)sigaction(signalNumber, &action, nullptr);
            }
        }
        return true;
    }();
    (void)installed;
}

// Whether a failed fsync says only that the file system has nothing to sync for the file, or no
// such sync at all: EINVAL, ENOTSUP (and EOPNOTSUPP, where that is another number).
bool IsSyncNotOffered(int error) {
#if EOPNOTSUPP != ENOTSUP
    if (error == EOPNOTSUPP) {
        return true;
    }
#endif
    return error == EINVAL || error == ENOTSUP;
}

bool Guard(const std::string& path) {
    if (path.size() >= sizeof guardedName) {
        return false;
    }
    guarding = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(guardedName, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    guarding = 1;
    return true;
}

}  // namespace

EntryKind KindAt(const std::string& path, bool followLinks) {
    struct stat status {};
    const int result = followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status);
    return result == 0 ? KindOfMode(status.st_mode) : EntryKind::kNothing;
}

std::FILE* CreateTemporaryFile(const std::string& path, CreateFailure& failure,
                               std::string& reason) {
    failure = CreateFailure::kNone;
    GuardAgainstEndingSignals();
    // Guarded before it is made, so that no signal falls between the two. The name holds this
    // process's number: what a signal could remove before it is made is at most a file left by
    // an earlier run of that number.
    if (!Guard(path)) {
        failure = CreateFailure::kOther;
        reason = ErrnoText(ENAMETOOLONG);
        return nullptr;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        guarding = 0;
        failure = error == EEXIST ? CreateFailure::kNameTaken
                  : error == EACCES || error == EPERM || error == EROFS
                      ? CreateFailure::kFolderDenies
                      : CreateFailure::kOther;
        reason = ErrnoText(error);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        reason = ErrnoText(errno);
        close(fd);
        RemoveTemporaryFile(path);
    }
    return file;
}

bool TakeAttributesOf(const std::string& original, std::FILE* file, std::string& reason) {
    struct stat was {};
    if (lstat(original.c_str(), &was) != 0 || !S_ISREG(was.st_mode)) {
        return true;
    }
    const int fd = fileno(file);
    struct stat made {};
    if (fstat(fd, &made) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    // Where this user may not give the owner, the group alone may still be given; where neither,
    // the new file stays this user's.
    if ((was.st_uid != made.st_uid || was.st_gid != made.st_gid) &&
        fchown(fd, was.st_uid, was.st_gid) != 0) {
        const int groupOnly = fchown(fd, static_cast<uid_t>(-1), was.st_gid);
        (void)groupOnly;  // where that fails too, the new file stays this user's
    }
    constexpr mode_t kPermissionBits = 0777;
    // Left alone where the two agree already: some file systems (FAT) refuse any change.
    if ((was.st_mode & kPermissionBits) != (made.st_mode & kPermissionBits) &&
        fchmod(fd, was.st_mode & kPermissionBits) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    return true;
}

bool MayWriteFileAt(const std::string& path, std::string& reason) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
        return true;
    }
    // A read-only file system is the folder's matter, not the file's.
    const int error = errno;
    if (error != EACCES && error != EPERM) {
        return true;
    }
    reason = ErrnoText(error);
    return false;
}

bool ReplaceFile(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    guarding = 0;
    return true;
}

void RemoveTemporaryFile(const std::string& path) {
    (void)unlink(path.c_str());  // best effort
    guarding = 0;
}

bool FlushToStableStorage(std::FILE* file, std::string& reason) {
    if (std::fflush(file) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    int result = 0;
    do {
        result = fsync(fileno(file));
    } while (result != 0 && errno == EINTR);
    if (result != 0 && !IsSyncNotOffered(errno)) {
        reason = ErrnoText(errno);
        return false;
    }
    return true;
}

bool SyncDirectoryOf(const std::string& path, std::string& reason) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = "the sync of its directory failed: " + ErrnoText(errno);
        return false;
    }
    int result = 0;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = result != 0 ? errno : 0;
    close(fd);
    // Some systems have no sync of a directory and say so: EINVAL (Linux on CIFS), EBADF
    // (NetBSD), EISDIR (HP-UX).
    if (error != 0 && !IsSyncNotOffered(error) && error != EBADF && error != EISDIR) {
        reason = "the sync of its directory failed: " + ErrnoText(error);
        return false;
    }
    return true;
}

std::FILE* OpenStream(const std::string& path, std::string& reason) {
    if (!IsStream(KindAt(path, true))) {
        return nullptr;
    }
    // No O_CREAT, no O_TRUNC: what stands there is written as it is.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = ErrnoText(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !IsStream(KindOfMode(status.st_mode))) {
        close(fd);  // it changed since: not a stream after all
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        reason = ErrnoText(errno);
        close(fd);
    }
    return file;
}

int StandardStreamAt(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        return 0;
    }
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &stream) == 0 &&
            stream.st_dev == target.st_dev && stream.st_ino == target.st_ino) {
            return fd;
        }
    }
    return 0;
}

const StandardInputFile& StandardInput() {
    static const StandardInputFile input{"/dev/stdin", {}, {}};
    return input;
}

int StandardOutputInBinaryMode() {
    return 0;  // every stream is binary
}

void RestoreStandardOutputMode(int /*mode*/) {}

int StandardOutputUnwritable() {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return flags < 0 || (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

bool TakesThePlaceOf(const std::string& output, const std::string& input) {
    struct stat out {};
    struct stat in {};
    if (lstat(output.c_str(), &out) != 0) {
        return false;
    }
    const auto same = [&out](const struct stat& other) {
        return other.st_dev == out.st_dev && other.st_ino == out.st_ino;
    };
    // The input's own entry by this or another name (also where that entry is a symbolic
    // link), or a name of the file that the input leads to.
    return (lstat(input.c_str(), &in) == 0 && same(in)) ||
           (S_ISREG(out.st_mode) && stat(input.c_str(), &in) == 0 && same(in));
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

bool ProcessRuns(unsigned long id) {
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<unsigned long>(pid) != id) {
        return false;  // no process has such a number
    }
    // EPERM: it runs, as another user's.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) {
        close(static_cast<int>(handle_));  // and the lock goes with it
    }
}

FolderLock::Taken FolderLock::Take(const std::string& folder, bool wait) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Taken::kNotOffered;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        handle_ = fd;
        return Taken::kTaken;
    }
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Taken::kHeldElsewhere : Taken::kNotOffered;
}

namespace {

// Through the C library's converter.
bool IconvShiftJisToUtf8(std::string_view in, std::string& out) {
    out.clear();
    // CP932 is the form that Japanese disks were written in (0x5C is a backslash); not every C
    // library knows it by that name.
    // iconv_open's failure value is (iconv_t)-1, a pointer made from an integer.
    iconv_t failed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == failed) {
        converter = iconv_open("UTF-8", "SHIFT_JIS");
    }
    if (converter == failed) {
        return false;
    }
    std::string input(in);  // iconv's input pointer is not const everywhere
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    bool decoded = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            decoded = false;  // EILSEQ: no such character; EINVAL: cut short
            break;
        }
    }
    iconv_close(converter);
    return decoded;
}

}  // namespace

bool ShiftJisToUtf8(std::string_view in, std::string& out) {
#ifdef __EMSCRIPTEN__
    // A character of one or two bytes takes at most three in UTF-8.
    out.assign(3 * in.size(), '\0');
    const int length = BrowserShiftJisToUtf8(in.data(), static_cast<int>(in.size()), out.data(),
                                             static_cast<int>(out.size()));
    if (length != -2) {
        out.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        return length >= 0;
    }
#endif
    return IconvShiftJisToUtf8(in, out);
}

// ---- Started from Explorer: Windows only

bool AloneInItsConsole() {
    return false;
}

void WaitForKeyPress() {}

bool MakeFolder(const std::string& path, bool& blocked, std::string& reason) {
    blocked = false;
    if (mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    const int error = errno;
    if (error == EEXIST) {
        blocked = KindAt(path, true) != EntryKind::kDirectory;
        return !blocked;
    }
    reason = ErrnoText(error);
    return false;
}

#endif

}  // namespace common::platform
