// Starts a console program as Explorer starts it, for the tests of what the program does then:
// through ShellExecuteEx, from this program, which has no console of its own (it is built for
// the GUI subsystem), so that the program gets a console window of its own.
//
//   explorer_start WAIT_TEXT WORKING_FOLDER PROGRAM [FILE...]
//
// The files are the program's arguments, each quoted, as Explorer passes the files dropped onto
// a program. Once the program's console shows WAIT_TEXT, this program reads the console's
// screen, sends a Shift key (which must not end the wait) and then the key X through the
// console's input, and waits for the program to end. What it saw goes to standard output, in
// UTF-8, a line each:
//   waited: yes|no                the program was still running a second after WAIT_TEXT showed
//   after shift: running|ended
//   ended: yes|no                 the program ended within 30 seconds of the key
//   exit: N                       its exit status
//   flat: TEXT                    the screen's rows up to the cursor run together, every run
//                                 of blanks made one (a line wrapped at the window's edge reads
//                                 on)
//   row: TEXT                     each row, without its trailing blanks
// or "error: WHY" when the program could not be started or driven. Every wait is bounded: it
// ends by itself within about two minutes and a half, ending the program if it must.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMilliseconds = 100;
constexpr int kPollsForScreen = 300;  // 30 seconds for the window, and as long for the text
constexpr DWORD kSettleMilliseconds = 1000;
constexpr DWORD kEndMilliseconds = 30000;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

void Say(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

int Fail(const std::string& why) {
    Say("error: " + why);
    return 2;
}

// An argument as Explorer quotes the path of a dropped file.
std::wstring Quoted(const std::wstring& argument) {
    return L"\"" + argument + L"\"";
}

struct WindowSearch {
    std::wstring title;  // a part of the title, in upper case
    bool found;
};

// Whether the console window that the system opened for the program is on the screen: a
// visible top-level window whose title names the program, as a console's title does.
bool ConsoleWindowShown(const std::wstring& program) {
    std::wstring name = program.substr(program.find_last_of(L"\\/") + 1);
    CharUpperW(name.data());
    WindowSearch search{name, false};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* wanted = reinterpret_cast<WindowSearch*>(parameter);
            wchar_t title[512] = L"";
            if (IsWindowVisible(window) == 0 || GetWindowTextW(window, title, 512) == 0) {
                return TRUE;
            }
            CharUpperW(title);
            wanted->found = std::wstring(title).find(wanted->title) != std::wstring::npos;
            return wanted->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Screen {
    std::vector<std::wstring> rows;
    std::wstring flat;
};

Screen ReadScreen(HANDLE output) {
    Screen screen;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info) == 0) {
        return screen;
    }
    const SHORT width = info.dwSize.X;
    std::wstring row(static_cast<std::size_t>(width), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        if (ReadConsoleOutputCharacterW(output, row.data(), static_cast<DWORD>(width), COORD{0, y},
                                        &read) == 0) {
            break;
        }
        std::wstring text = row.substr(0, read);
        screen.flat += text;
        text.erase(text.find_last_not_of(L' ') + 1);
        screen.rows.push_back(text);
    }
    std::wstring flat;
    for (const wchar_t ch : screen.flat) {
        if (ch != L' ' || flat.empty() || flat.back() != L' ') {
            flat += ch;
        }
    }
    screen.flat = flat;
    return screen;
}

bool SendKey(HANDLE input, WORD key, wchar_t character) {
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
        records[i].EventType = KEY_EVENT;
        event.bKeyDown = i == 0 ? TRUE : FALSE;
        event.wRepeatCount = 1;
        event.wVirtualKeyCode = key;
        event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        event.uChar.UnicodeChar = character;
        event.dwControlKeyState = key == VK_SHIFT ? SHIFT_PRESSED : 0;
    }
    DWORD written = 0;
    return WriteConsoleInputW(input, records, 2, &written) != 0 && written == 2;
}

bool Running(HANDLE process) {
    return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

HANDLE OpenConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// Drives the started program through its console; 2 when it cannot be driven.
int Drive(HANDLE process, const std::wstring& program, const std::wstring& waitText) {
    // The program looks, as it starts, at which processes share its console: this one joins
    // only once the console's window is up and the program has had time to look.
    int polls = 0;
    while (!ConsoleWindowShown(program) && Running(process) && polls++ < kPollsForScreen) {
        Sleep(kPollMilliseconds);
    }
    Sleep(kSettleMilliseconds);
    if (!Running(process)) {
        return Fail("the program ended before its console could be read");
    }
    // Under Wine a program of the GUI subsystem may hold its parent's console: let it go.
    FreeConsole();
    if (AttachConsole(GetProcessId(process)) == 0) {
        return Fail("cannot attach to the program's console: " + std::to_string(GetLastError()));
    }
    const HANDLE output = OpenConsole(L"CONOUT$");
    const HANDLE input = OpenConsole(L"CONIN$");
    if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        return Fail("cannot open the console's screen or input");
    }
    Screen screen;
    for (polls = 0; polls < kPollsForScreen; ++polls) {
        screen = ReadScreen(output);
        if (screen.flat.find(waitText) != std::wstring::npos || !Running(process)) {
            break;
        }
        Sleep(kPollMilliseconds);
    }
    Sleep(kSettleMilliseconds);
    screen = ReadScreen(output);
    Say(std::string("waited: ") + (Running(process) ? "yes" : "no"));
    SendKey(input, VK_SHIFT, L'\0');
    Sleep(kSettleMilliseconds);
    Say(std::string("after shift: ") + (Running(process) ? "running" : "ended"));
    SendKey(input, 'X', L'x');
    CloseHandle(input);
    CloseHandle(output);
    FreeConsole();
    const bool ended = WaitForSingleObject(process, kEndMilliseconds) == WAIT_OBJECT_0;
    Say(std::string("ended: ") + (ended ? "yes" : "no"));
    if (!ended) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, kSettleMilliseconds);
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    Say("exit: " + std::to_string(status));
    Say("flat: " + Utf8(screen.flat));
    for (const std::wstring& row : screen.rows) {
        Say("row: " + Utf8(row));
    }
    return 0;
}

// The helper runs again on a desktop of its own, and starts the program there. Under Wine a
// desktop's windows go to the display of the process that first used it: the shared one of a
// test run may have been opened where there was no display at all.
constexpr const wchar_t* kOnOwnDesktop = L"D88CUT_EXPLORER_START_DESKTOP";

int OnADesktopOfItsOwn() {
    const std::wstring name = L"d88cut-explorer-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr) {
        return Fail("cannot make a desktop: " + std::to_string(GetLastError()));
    }
    SetEnvironmentVariableW(kOnOwnDesktop, L"1");
    std::wstring desktopName = L"WinSta0\\" + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.data();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::wstring commandLine = GetCommandLineW();
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started) == 0) {
        CloseDesktop(desktop);
        return Fail("cannot start again on its desktop: " + std::to_string(GetLastError()));
    }
    // The run ends by itself well within this (at most 30 + 30 + 30 seconds and a few more).
    const bool ended = WaitForSingleObject(started.hProcess, 5 * kEndMilliseconds) == WAIT_OBJECT_0;
    DWORD status = 2;
    if (ended) {
        GetExitCodeProcess(started.hProcess, &status);
    } else {
        TerminateProcess(started.hProcess, 2);
        Say("error: the helper did not end");
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseDesktop(desktop);
    return static_cast<int>(status);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    if (GetEnvironmentVariableW(kOnOwnDesktop, nullptr, 0) == 0) {
        return OnADesktopOfItsOwn();
    }
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 4) {
        return Fail("usage: explorer_start WAIT_TEXT WORKING_FOLDER PROGRAM [FILE...]");
    }
    std::wstring parameters;
    for (int i = 4; i < argc; ++i) {
        parameters += (i > 4 ? L" " : L"") + Quoted(argv[i]);
    }
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = argv[3];
    start.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    start.lpDirectory = argv[2];
    start.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&start) == 0 || start.hProcess == nullptr) {
        return Fail("ShellExecuteEx failed: " + std::to_string(GetLastError()));
    }
    const int result = Drive(start.hProcess, argv[3], argv[1]);
    if (Running(start.hProcess)) {
        TerminateProcess(start.hProcess, 99);
    }
    CloseHandle(start.hProcess);
    LocalFree(argv);
    return result;
}
