#include "tool/common/console.h"

#include <iostream>
#include <utility>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace common::console {

#ifdef _WIN32

namespace {

// Past this many bytes held, a ConsoleWriter writes out without waiting for a flush; it also
// converts and writes at most this many at a time, which keeps each console write well below
// the size that older consoles refused.
constexpr std::size_t kMostHeld = 8192;

// How long the start of `text` is that ends with a whole character: the first bytes of a UTF-8
// sequence whose last bytes have not come yet are left out.
std::size_t WholeCharactersLength(std::string_view text) {
    // A sequence is at most four bytes: look back for its lead byte.
    const std::size_t end = text.size();
    for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
        const auto byte = static_cast<unsigned char>(text[end - back]);
        if ((byte & 0xC0) != 0x80) {  // not a continuation byte
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? end - back : end;
        }
    }
    return end;
}

// The line ends of a text-mode stream.
std::wstring WithCrLf(std::wstring_view text) {
    std::wstring lines;
    lines.reserve(text.size());
    for (const wchar_t ch : text) {
        if (ch == L'\n') {
            lines += L'\r';
        }
        lines += ch;
    }
    return lines;
}

}  // namespace

std::string Utf8FromUtf16(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8Length > 0 ? utf8Length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), utf8Length, nullptr, nullptr);
    return utf8;
}

std::wstring Utf16FromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength > 0 ? wideLength : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideLength);
    return wide;
}

std::string InAnsiCodePage(std::string_view text) {
    const std::wstring wide = Utf16FromUtf8(text);
    if (wide.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(wide.size());
    // No flags: best-fit mapping and '?' for the rest, as Windows makes the ANSI command line.
    const int ansiLength =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(ansiLength > 0 ? ansiLength : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), ansiLength, nullptr,
                        nullptr);
    return ansi;
}

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const* argv) {
    for (int i = 0; i < argc; ++i) {
        arguments_.push_back(Utf8FromUtf16(argv[i]));
    }
    for (const std::string& argument : arguments_) {
        pointers_.push_back(argument.c_str());
    }
    pointers_.push_back(nullptr);
}

bool IsConsole(void* handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(static_cast<HANDLE>(handle), &mode) != 0;
}

ConsoleWriter::ConsoleWriter(Write write) : write_(std::move(write)) {}

ConsoleWriter::~ConsoleWriter() {
    (void)WriteHeld(true);
}

std::unique_ptr<ConsoleWriter> ConsoleWriter::ForConsole(void* handle) {
    return std::make_unique<ConsoleWriter>([handle](std::wstring_view text) {
        while (!text.empty()) {
            DWORD written = 0;
            if (WriteConsoleW(static_cast<HANDLE>(handle), text.data(),
                              static_cast<DWORD>(text.size()), &written, nullptr) == 0 ||
                written == 0) {
                return false;
            }
            text.remove_prefix(written);
        }
        return true;
    });
}

ConsoleWriter::int_type ConsoleWriter::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    held_ += traits_type::to_char_type(ch);
    if (held_.size() >= kMostHeld && !WriteHeld(false)) {
        return traits_type::eof();
    }
    return ch;
}

std::streamsize ConsoleWriter::xsputn(const char* text, std::streamsize count) {
    held_.append(text, static_cast<std::size_t>(count));
    if (held_.size() >= kMostHeld && !WriteHeld(false)) {
        return 0;
    }
    return count;
}

int ConsoleWriter::sync() {
    return WriteHeld(false) ? 0 : -1;
}

bool ConsoleWriter::WriteHeld(bool all) {
    std::string_view rest = held_;
    while (!rest.empty()) {
        const std::string_view piece = rest.substr(0, kMostHeld);
        std::size_t length = WholeCharactersLength(piece);
        if (length == 0) {  // only the start of a character is left
            if (!all) {
                break;
            }
            length = piece.size();
        }
        if (!write_(WithCrLf(Utf16FromUtf8(piece.substr(0, length))))) {
            held_.clear();
            return false;
        }
        rest.remove_prefix(length);
    }
    held_.erase(0, held_.size() - rest.size());
    return true;
}

ConsoleStreams::ConsoleStreams() {
    const std::pair<std::ostream*, DWORD> streams[] = {{&std::cout, STD_OUTPUT_HANDLE},
                                                       {&std::cerr, STD_ERROR_HANDLE}};
    for (const auto& [stream, which] : streams) {
        HANDLE handle = GetStdHandle(which);
        if (!IsConsole(handle)) {
            continue;
        }
        stream->flush();
        std::unique_ptr<std::streambuf> writer = ConsoleWriter::ForConsole(handle);
        std::streambuf* const original = stream->rdbuf(writer.get());
        installed_.push_back({stream, original, std::move(writer)});
    }
}

std::unique_ptr<std::streambuf> TextBufferForStandardError() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (!IsConsole(handle)) {
        return nullptr;
    }
    return ConsoleWriter::ForConsole(handle);
}

#else

std::string InAnsiCodePage(std::string_view text) {
    return std::string(text);
}

std::unique_ptr<std::streambuf> TextBufferForStandardError() {
    return nullptr;
}

ConsoleStreams::ConsoleStreams() = default;

#endif

ConsoleStreams::~ConsoleStreams() {
    for (Installed& each : installed_) {
        each.stream->flush();
        each.stream->rdbuf(each.original);  // which also clears the stream's error state
    }
}

}  // namespace common::console
