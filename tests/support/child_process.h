// Running a program as a child process and capturing what it says, for end-to-end tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace d88test {

// The bytes of a child's standard input, piece by piece: fills `buffer` with up to `size` of
// the next bytes and returns how many; 0 ends the input.
using InputSource = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;

// Standard input that gives `bytes`, then zeros up to `size` bytes in all.
inline InputSource InputOf(std::vector<std::uint8_t> bytes, std::size_t size) {
    auto fed = std::make_shared<std::size_t>(0);
    return [bytes = std::move(bytes), size, fed](std::uint8_t* buffer, std::size_t room) {
        const std::size_t count = std::min(room, size - *fed);
        const std::size_t copied = *fed < bytes.size() ? std::min(count, bytes.size() - *fed) : 0;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*fed), copied, buffer);
        std::fill(buffer + copied, buffer + count, std::uint8_t{0});
        *fed += count;
        return count;
    };
}

struct ChildOptions {
    std::filesystem::path workDir;               // the child's current directory
    std::optional<std::uint64_t> fileSizeLimit;  // largest file the child may write (POSIX only)
    // NAME=VALUE entries added to the environment. Every child gets LANGUAGE=en first, so that
    // its texts are English whatever the machine's settings, unless an entry says otherwise.
    std::vector<std::string> environment;
    // The user and group the child runs as, with no other groups (POSIX only; a test that runs
    // as root gives them up so).
    std::optional<std::pair<unsigned, unsigned>> user;
    // Fed to the child's standard input through a pipe, by a thread, for as long as the child
    // reads; without it (and without `inputFile`) standard input is empty (the null device).
    InputSource input;
    // The file that the child's standard input is redirected from, as by `< FILE`.
    std::filesystem::path inputFile;
    // Called on a thread of its own with the child's process number as soon as it runs, for as
    // long as it likes (to send it a signal once it has come so far); `ended` turns true once
    // the child has closed its output, as it does when it ends. POSIX only.
    std::function<void(long pid, const std::atomic<bool>& ended)> whileRunning;
};

struct ChildResult {
    bool started = false;  // false: the program could not be run at all
    int exitStatus = -1;   // -1 when the child did not exit normally
    int endingSignal = 0;  // the signal that ended the child, if one did (POSIX only)
    std::string out;
    std::string err;
};

// Runs `program` with the argument vector `argv` (argv[0] included, so a test can choose the
// invocation name) and both output streams captured whole. On Windows `program` and `argv`
// are UTF-8 and reach the child as UTF-16; the child does not start when one of them is not
// UTF-8.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& argv,
                     const ChildOptions& options);

// How the platform's text-mode streams end a line.
#ifdef _WIN32
constexpr const char* kConsoleLineEnd = "\r\n";
#else
constexpr const char* kConsoleLineEnd = "\n";
#endif

// The console's bytes for these lines: each ends in the platform's line end.
inline std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + kConsoleLineEnd;
    }
    return text;
}

inline std::string Line(const std::string& line) {
    return line + kConsoleLineEnd;
}

// The programs' UTF-8 `text` as a child writes it into a pipe or a file: on Windows in the ANSI
// code page, where a character the code page lacks becomes its nearest likeness or '?';
// elsewhere as it is (the tests' children run in a UTF-8 or C locale).
std::string AsRedirected(const std::string& text);

}  // namespace d88test
