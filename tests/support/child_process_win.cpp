// RunChild on Windows: CreateProcessW with a quoted command line in UTF-16, and a pipe for each
// output stream, read by a thread of its own so that neither can block the child, and one for
// standard input when it is fed, written by a thread of its own.
#include "tests/support/child_process.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace d88test {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The C runtime takes the program name up to the first blank, or from quote to quote, with no
// escapes (so the name cannot hold a quote itself).
std::string QuoteProgramName(const std::string& name) {
    if (!name.empty() && name.find_first_of(" \t") == std::string::npos) {
        return name;
    }
    return "\"" + name + "\"";
}

// Quotes an argument so that the C runtime's parser gives it back unchanged. Backslashes are
// literal except in front of a quote, where each stands for half as many; so they are doubled
// there, and at the end before the closing quote.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char ch : argument) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += ch;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// `text`, which must be UTF-8, in UTF-16; false when it is not UTF-8.
bool ToUtf16(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) {
        return true;
    }
    const int length = static_cast<int>(text.size());
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(wideLength));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                               wideLength) == wideLength;
}

std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line = argv.empty() ? std::string() : QuoteProgramName(argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i) {
        line += " " + QuoteArgument(argv[i]);
    }
    return line;
}

SECURITY_ATTRIBUTES Inheritable() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

// A pipe of which the child inherits one end: the read end where `childReads`, else the write end.
// The other end stays with this process.
bool MakePipe(Handle& readEnd, Handle& writeEnd, bool childReads) {
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    HANDLE readRaw = nullptr;
    HANDLE writeRaw = nullptr;
    if (CreatePipe(&readRaw, &writeRaw, &inheritable, 0) == 0) {
        return false;
    }
    readEnd.reset(readRaw);
    writeEnd.reset(writeRaw);
    return SetHandleInformation(childReads ? writeRaw : readRaw, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The file `name` (the null device when empty), opened for the child to read as its standard
// input.
Handle OpenInputFile(const std::filesystem::path& name) {
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    const std::wstring path = name.empty() ? std::wstring(L"NUL") : name.wstring();
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, 0, nullptr);
    return Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

// Writes what `input` gives to `pipe` until the input ends or the reader goes away, then closes
// the pipe.
void FeedInput(const InputSource& input, Handle pipe) {
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
        const std::size_t size = input(chunk.data(), chunk.size());
        if (size == 0) {
            return;
        }
        for (std::size_t done = 0; done < size;) {
            DWORD put = 0;
            if (WriteFile(pipe.get(), chunk.data() + done, static_cast<DWORD>(size - done), &put,
                          nullptr) == 0) {
                return;  // the child closed its standard input or ended
            }
            done += put;
        }
    }
}

// Reads `pipe` until every writer has closed it.
void ReadToEnd(HANDLE pipe, std::string& sink) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) {
        sink.append(chunk, got);
    }
}

// The child's environment: this process's, with LANGUAGE=en and then `entries` (NAME=VALUE)
// in place of variables of those names, as a block of NUL-ended UTF-16 strings.
bool EnvironmentBlock(const std::vector<std::string>& entries, std::wstring& block) {
    std::vector<std::wstring> variables;
    if (wchar_t* inherited = GetEnvironmentStringsW()) {
        for (const wchar_t* at = inherited; *at != L'\0'; at += wcslen(at) + 1) {
            variables.emplace_back(at);
        }
        FreeEnvironmentStringsW(inherited);
    }
    std::vector<std::string> added = {"LANGUAGE=en"};
    added.insert(added.end(), entries.begin(), entries.end());
    for (const std::string& entry : added) {
        std::wstring wide;
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || !ToUtf16(entry, wide)) {
            return false;
        }
        const std::wstring name = wide.substr(0, wide.find(L'=') + 1);
        variables.erase(std::remove_if(variables.begin(), variables.end(),
                                       [&name](const std::wstring& variable) {
                                           return _wcsnicmp(variable.c_str(), name.c_str(),
                                                            name.size()) == 0;
                                       }),
                        variables.end());
        variables.push_back(wide);
    }
    for (const std::wstring& variable : variables) {
        block += variable;
        block += L'\0';
    }
    block += L'\0';
    return true;
}

}  // namespace

std::string AsRedirected(const std::string& text) {
    std::wstring wide;
    if (text.empty() || !ToUtf16(text, wide)) {
        return text;
    }
    const int wideLength = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr, nullptr);
    return ansi;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& argv,
                     const ChildOptions& options) {
    ChildResult result;
    if (options.fileSizeLimit || options.whileRunning) {
        // Windows has no limit on the size of the files a process writes; no test here needs
        // to signal the child.
        return result;
    }
    std::wstring environment;
    if (!EnvironmentBlock(options.environment, environment)) {
        return result;
    }
    // The program, its arguments and its folder go over as UTF-16, which is what the child's
    // wmain() receives; its main() would get them in the ANSI code page.
    std::wstring programName;
    std::wstring commandLine;
    if (!ToUtf16(program, programName) || !ToUtf16(CommandLine(argv), commandLine)) {
        return result;  // not UTF-8: no test here means to give other bytes
    }
    const std::wstring workDir = options.workDir.wstring();
    Handle outRead, outWrite, errRead, errWrite, inWrite;
    Handle input;
    const bool inputMade = options.input ? MakePipe(input, inWrite, true)
                                         : (input = OpenInputFile(options.inputFile)) != nullptr;
    if (!MakePipe(outRead, outWrite, false) || !MakePipe(errRead, errWrite, false) || !inputMade) {
        return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION process{};
    const bool created =
        CreateProcessW(programName.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       workDir.empty() ? nullptr : workDir.c_str(), &startup, &process) != 0;
    // The child holds its own copies now; while ours stay open the pipes never end.
    outWrite.reset();
    errWrite.reset();
    input.reset();
    if (!created) {
        return result;
    }
    const Handle child(process.hProcess);
    CloseHandle(process.hThread);
    result.started = true;

    std::thread feeder;
    if (options.input) {
        feeder = std::thread(FeedInput, std::cref(options.input), std::move(inWrite));
    }
    std::thread errReader(ReadToEnd, errRead.get(), std::ref(result.err));
    ReadToEnd(outRead.get(), result.out);
    errReader.join();
    if (feeder.joinable()) {
        feeder.join();
    }
    WaitForSingleObject(child.get(), INFINITE);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(child.get(), &exitCode) != 0) {
        result.exitStatus = static_cast<int>(exitCode);
    }
    return result;
}

}  // namespace d88test
