#include "tool/common/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <utility>

#include "d88/system_file.h"
#include "tool/common/translate.h"
#include "tool/common/user_locale.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace common::console {
namespace {

// Past this many bytes held, a ConvertingWriter writes out without waiting for a flush; it also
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

// The ConsoleStreams that lives now, if any (the programs make one at their start).
ConsoleStreams* live = nullptr;

// Writes UTF-8 text to `original` as it is converted by `convert`.
ConvertingWriter::Write Into(std::streambuf* original,
                             std::function<std::string(std::string_view)> convert) {
    return [original, convert = std::move(convert)](std::string_view text) {
        const std::string converted = convert(text);
        return original->sputn(converted.data(), static_cast<std::streamsize>(converted.size())) ==
               static_cast<std::streamsize>(converted.size());
    };
}

}  // namespace

// ---- Writing converted text

ConvertingWriter::ConvertingWriter(Write write) : write_(std::move(write)) {}

ConvertingWriter::~ConvertingWriter() {
    (void)WriteHeld(true);
}

ConvertingWriter::int_type ConvertingWriter::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    held_ += traits_type::to_char_type(ch);
    if (held_.size() >= kMostHeld && !WriteHeld(false)) {
        return traits_type::eof();
    }
    return ch;
}

std::streamsize ConvertingWriter::xsputn(const char* text, std::streamsize count) {
    held_.append(text, static_cast<std::size_t>(count));
    if (held_.size() >= kMostHeld && !WriteHeld(false)) {
        return 0;
    }
    return count;
}

int ConvertingWriter::sync() {
    return WriteHeld(false) ? 0 : -1;
}

bool ConvertingWriter::WriteHeld(bool all) {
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
        if (!write_(piece.substr(0, length))) {
            held_.clear();
            return false;
        }
        rest.remove_prefix(length);
    }
    held_.erase(0, held_.size() - rest.size());
    return true;
}

// ---- Bytes as they are

std::streambuf* ConsoleStreams::OriginalOf(const std::ostream& stream) const {
    for (const Installed& each : installed_) {
        if (each.stream == &stream) {
            return each.original;
        }
    }
    return nullptr;
}

void ConsoleStreams::Release(std::ostream& stream) {
    for (auto each = installed_.begin(); each != installed_.end(); ++each) {
        if (each->stream == &stream) {
            stream.flush();
            stream.rdbuf(each->original);
            installed_.erase(each);
            return;
        }
    }
}

void WriteBytes(std::ostream& stream, std::string_view bytes) {
    std::streambuf* const original = live != nullptr ? live->OriginalOf(stream) : nullptr;
    if (original == nullptr) {
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    stream.flush();  // the text before them goes first
    if (original->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) !=
            static_cast<std::streamsize>(bytes.size()) ||
        original->pubsync() != 0) {
        stream.setstate(std::ios::badbit);
    }
}

void KeepBytes(std::ostream& stream) {
    if (live != nullptr) {
        live->Release(stream);
    }
}

#ifdef _WIN32

std::string SystemMessage(const std::error_code& error) {
    // The standard category's messages are in the ANSI code page: the reader's category says the
    // same in UTF-8.
    return error.category() == std::system_category()
               ? d88::SystemErrorCategory().message(error.value())
               : error.message();
}

namespace {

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

// Whether the ANSI code page has a character of its own for each of a few common Japanese ones.
bool AnsiCodePageHoldsJapanese() {
    const std::wstring japanese = L"\u65E5\u672C\u8A9E\u3067\u3059";  // "日本語です"
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, japanese.data(),
                            static_cast<int>(japanese.size()), nullptr, 0, nullptr, &usedDefault);
    return length > 0 && usedDefault == FALSE;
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

ConsoleWriter::ConsoleWriter(const Write& write)
    : ConvertingWriter(
          [write](std::string_view text) { return write(WithCrLf(Utf16FromUtf8(text))); }) {}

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

ConsoleStreams::ConsoleStreams() {
    const std::pair<std::ostream*, DWORD> streams[] = {{&std::cout, STD_OUTPUT_HANDLE},
                                                       {&std::cerr, STD_ERROR_HANDLE}};
    bool holdJapanese = true;
    for (const auto& [stream, which] : streams) {
        HANDLE handle = GetStdHandle(which);
        stream->flush();
        std::unique_ptr<std::streambuf> writer;
        std::streambuf* const original = stream->rdbuf();
        if (IsConsole(handle)) {
            writer = ConsoleWriter::ForConsole(handle);
        } else {
            // The C runtime's text mode makes the line ends.
            writer = std::make_unique<ConvertingWriter>(Into(original, InAnsiCodePage));
            holdJapanese = holdJapanese && AnsiCodePageHoldsJapanese();
        }
        stream->rdbuf(writer.get());
        installed_.push_back({stream, original, std::move(writer)});
    }
    const std::string language = UserLanguage();
    UseLanguage(language == "ja" && !holdJapanese ? "en" : language);
    live = this;
}

#else

std::string SystemMessage(const std::error_code& error) {
    return error.message();
}

std::string InAnsiCodePage(std::string_view text) {
    return std::string(text);
}

namespace {

// An iconv converter from UTF-8 to one character set, opened once for all the text it converts.
class CharsetConverter {
  public:
    explicit CharsetConverter(const std::string& charset)
        : converter_(iconv_open(charset.c_str(), "UTF-8")) {}
    ~CharsetConverter() {
        if (Opened()) {
            iconv_close(converter_);
        }
    }
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    bool Opened() const {
        return reinterpret_cast<std::intptr_t>(converter_) != -1;  // iconv_open's (iconv_t)-1
    }

    // `text` in the character set; what does not convert becomes '?'.
    std::string Convert(std::string_view text) {
        std::string converted;
        std::string input(text);
        char* in = input.data();
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(converter_, &in, &inLeft, &out, &outLeft);
            converted.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // A character the set lacks, or bytes that are no UTF-8: '?' for the character.
                converted += '?';
                std::size_t length = 1;
                while (length < inLeft && (static_cast<unsigned char>(in[length]) & 0xC0) == 0x80) {
                    ++length;
                }
                in += length;
                inLeft -= length;
            }
        }
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(converter_, nullptr, nullptr, &out, &outLeft);  // back to the initial shift state
        converted.append(buffer, static_cast<std::size_t>(out - buffer));
        return converted;
    }

  private:
    iconv_t converter_;
};

}  // namespace

std::string InCharset(std::string_view text, const std::string& charset, bool& converts) {
    CharsetConverter converter(charset);
    converts = converter.Opened();
    return converts ? converter.Convert(text) : "";
}

namespace {

// Whether a character set's name ("UTF-8", "utf8") names UTF-8.
bool IsUtf8(const std::string& charset) {
    std::string letters;
    for (const char ch : charset) {
        if (ch != '-' && ch != '_') {
            letters += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        }
    }
    return letters == "UTF8";
}

}  // namespace

bool HoldsJapanese(const std::string& charset) {
    // The C locale's set, named as the C library names it, needs no converter to be asked.
    if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
        charset == "US-ASCII") {
        return false;
    }
    bool converts = false;
    const std::string probe = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // "日本語"
    return InCharset(probe, charset, converts).find('?') == std::string::npos && converts;
}

ConsoleStreams::ConsoleStreams() {
    const std::string charset = UserCharset();
    const bool isUtf8 = IsUtf8(charset);
    const bool holdsJapanese = isUtf8 || (!charset.empty() && HoldsJapanese(charset));
    if (!isUtf8 && holdsJapanese) {
        // One converter for both streams, opened once: each write of either converts with it.
        const auto converter = std::make_shared<CharsetConverter>(charset);
        for (std::ostream* stream : {&std::cout, &std::cerr}) {
            stream->flush();
            std::streambuf* const original = stream->rdbuf();
            auto writer = std::make_unique<ConvertingWriter>(Into(
                original, [converter](std::string_view text) { return converter->Convert(text); }));
            stream->rdbuf(writer.get());
            installed_.push_back({stream, original, std::move(writer)});
        }
    }
    const std::string language = UserLanguage();
    UseLanguage(language == "ja" && !holdsJapanese ? "en" : language);
    live = this;
}

#endif

ConsoleStreams::~ConsoleStreams() {
    live = nullptr;
    for (Installed& each : installed_) {
        each.stream->flush();
        each.stream->rdbuf(each.original);  // which also clears the stream's error state
    }
}

}  // namespace common::console
