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
#include <system_error>
#include <vector>

namespace common::console {

// `text` as a program of the system's ANSI code page would show it, for d88cut, whose messages
// are the bytes they have always been: on Windows, UTF-8 converted to the ANSI code page (a
// character the code page lacks becomes its nearest likeness or '?', as the C runtime gives
// main() such a name); elsewhere unchanged.
std::string InAnsiCodePage(std::string_view text);

// The programs' texts meet the user here. While it lives, it has chosen the language of the
// texts (see UserLanguage), and standard output and standard error carry the programs' UTF-8
// text in the user's character set:
// - on Windows, a console gets it as UTF-16 (through a ConsoleWriter), whatever its code page;
//   a stream redirected to a file or a pipe gets it in the ANSI code page;
// - elsewhere, in the character set of the user's locale (EUC-JP or Shift_JIS, say) where that
//   is not UTF-8 and holds Japanese; as the UTF-8 bytes it is otherwise.
// The texts are Japanese only where the user's language is Japanese and both streams can carry
// it; else English. Bytes that must reach a stream as they are go through WriteBytes, and a
// stream that carries data (JSON, an image) is handed back by KeepBytes.
class ConsoleStreams {
  public:
    ConsoleStreams();
    ~ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

    // The buffer that `stream` wrote to before, where this converts what it is given; null.
    std::streambuf* OriginalOf(const std::ostream& stream) const;

    // Takes this off `stream`, which then gets the programs' bytes as they are.
    void Release(std::ostream& stream);

  private:
    struct Installed {
        std::ostream* stream;
        std::streambuf* original;
        std::unique_ptr<std::streambuf> writer;
    };
    std::vector<Installed> installed_;
};

// What the system says of `error`, as UTF-8 text without a line end of its own: on Windows a
// system error's message comes from FormatMessageW, in the user's UI language (the C runtime's
// would be in the ANSI code page, and end in "\r\n").
std::string SystemMessage(const std::error_code& error);

// Writes `bytes` to `stream` exactly as they are, past what ConsoleStreams converts: the
// recorded lines of d88cut, which are Shift_JIS bytes whatever the user's settings.
void WriteBytes(std::ostream& stream, std::string_view bytes);

// From now on `stream` gets every byte as it is, for data that has an encoding of its own (JSON
// in UTF-8, an SVG picture, a disk image).
void KeepBytes(std::ostream& stream);

// A stream buffer that takes UTF-8 text and hands it on, whole characters at a time, to
// `write`, which converts it and returns false on failure. It writes out when flushed and when
// much is held.
class ConvertingWriter : public std::streambuf {
  public:
    using Write = std::function<bool(std::string_view)>;

    explicit ConvertingWriter(Write write);
    // Writes what is still held; a character cut short goes too.
    ~ConvertingWriter() override;
    ConvertingWriter(const ConvertingWriter&) = delete;
    ConvertingWriter& operator=(const ConvertingWriter&) = delete;

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    bool WriteHeld(bool all);

    Write write_;
    std::string held_;
};

#ifndef _WIN32
// `text`, UTF-8, in the character set `charset` through iconv; what does not convert becomes
// '?'. Empty when iconv cannot convert to that set at all.
std::string InCharset(std::string_view text, const std::string& charset, bool& converts);

// Whether `charset` can hold Japanese text.
bool HoldsJapanese(const std::string& charset);
#endif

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
// "\r\n" as in a text-mode stream; a character cut short at the end comes out as U+FFFD.
class ConsoleWriter : public ConvertingWriter {
  public:
    using Write = std::function<bool(std::wstring_view)>;

    explicit ConsoleWriter(const Write& write);

    // A writer to the console `handle` (a HANDLE), through WriteConsoleW.
    static std::unique_ptr<ConsoleWriter> ForConsole(void* handle);
};

#endif

}  // namespace common::console
