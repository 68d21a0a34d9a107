// Text between the programs and the console. Inside, the programs carry file names and their own
// text as UTF-8 on Windows (bytes elsewhere); this is where that meets the command line and the
// two output streams.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace common::console {

// `text` as a program of the system's ANSI code page would show it, for d88cut, whose messages
// are the bytes they have always been: on Windows, UTF-8 converted to the ANSI code page (a
// character the code page lacks becomes its nearest likeness or '?', as the C runtime gives
// main() such a name); elsewhere unchanged.
std::string InAnsiCodePage(std::string_view text);

// While it lives, each of standard output and standard error that is a console (Windows only)
// is written through a ConsoleWriter, so that UTF-8 text reads right whatever the console's code
// page. A stream redirected to a file or a pipe, and every stream elsewhere, is left alone: it
// gets the UTF-8 bytes.
class ConsoleStreams {
  public:
    ConsoleStreams();
    ~ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

  private:
    struct Installed {
        std::ostream* stream;
        std::streambuf* original;
        std::unique_ptr<std::streambuf> writer;
    };
    std::vector<Installed> installed_;
};

// For new text (UTF-8) on standard error where other text goes there as bytes, as d88cut's
// summary goes beside its recorded lines: on Windows, where standard error is a console, a
// buffer that writes the text to it as UTF-16, so that it reads right whatever the console's
// code page; null elsewhere, where the text is written as it is.
std::unique_ptr<std::streambuf> TextBufferForStandardError();

#ifdef _WIN32

// UTF-16 to UTF-8 and back, by the system's converter. What does not convert (an unpaired
// surrogate, bytes that are not UTF-8) becomes U+FFFD, so the result is always well formed.
std::string Utf8FromUtf16(std::wstring_view text);
std::wstring Utf16FromUtf8(std::string_view text);

// wmain's UTF-16 arguments, as the UTF-8 argument vector that the programs take.
class Utf8Arguments {
  public:
    Utf8Arguments(int argc, const wchar_t* const* argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int Count() const { return static_cast<int>(arguments_.size()); }
    // Count() strings, then a null pointer, as argv.
    const char* const* Vector() const { return pointers_.data(); }

  private:
    std::vector<std::string> arguments_;
    std::vector<const char*> pointers_;
};

// Whether `handle` (a HANDLE) is a console: the test that chooses between writing text as
// UTF-16 to the console and writing bytes. A file, a pipe or the NUL device is none.
bool IsConsole(void* handle);

// A stream buffer that takes UTF-8 text and hands it to `write` as UTF-16, "\n" becoming
// "\r\n" as in a text-mode stream. It writes out when flushed and when much is held; a
// character whose bytes are split between two writes is held until it is whole. `write` returns
// false on failure, which fails the stream.
class ConsoleWriter : public std::streambuf {
  public:
    using Write = std::function<bool(std::wstring_view)>;

    explicit ConsoleWriter(Write write);
    // Writes what is still held; a character cut short comes out as U+FFFD.
    ~ConsoleWriter() override;
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // A writer to the console `handle` (a HANDLE), through WriteConsoleW.
    static std::unique_ptr<ConsoleWriter> ForConsole(void* handle);

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    // Hands on the whole characters held, or everything when `all`.
    bool WriteHeld(bool all);

    Write write_;
    std::string held_;
};

#endif

}  // namespace common::console
