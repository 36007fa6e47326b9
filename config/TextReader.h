#pragma once
// Sequential reader for every text file of the program (configuration, scene,
// mesh blocks, light list). The whole file is read into memory at Open; the
// file ends at its last byte or at the first Ctrl-Z (code 26).
//
// Blanks are characters with codes <= 32. A line end is LF or CR LF; a lone CR
// is not a line end. Numeric reads skip blanks (line ends included), take one
// token (at most 32 characters for integers, 64 for reals; the rest of a
// longer token stays for the next read) and leave the blank behind it unread.
// At the end of the file numeric reads give 0 and no error.
// Errors are thrown as vx::VxError with the I/O code: 2 for a missing file,
// 106 "Invalid numeric input" for a token that does not convert. The error's
// context names the file, and for a token that does not convert its line and
// the token itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

class TextReader {
public:
    // Opens an existing file (name mapped with MapPath).
    explicit TextReader(const std::string& fileName);
    // A reader over text already in memory; fileName is only used in messages.
    static TextReader FromString(const std::string& text, const std::string& fileName = "<text>");

    int32_t ReadInteger();    // decimal with optional sign, or hex: $1F, x1F, X1F, 0x1F, 0X1F
    int64_t ReadInteger64();  // as ReadInteger, 64-bit range
    double ReadReal();        // decimal real, '.' separator whatever the locale
    uint8_t ReadChar();       // next character whatever it is; 26 at the end (no move)
    std::string ReadString(std::size_t n);  // rest of line, at most N chars; lone CRs dropped
    std::string ReadLineString();           // rest of line, no limit
    void ReadLn();                          // past the next line end; nothing at the end
    bool Eof() const;                       // no character remains; does not skip blanks
    // How many lines, from the position to the end of the file, ReadLineString
    // would give as line, read the way the loop
    //   do { if (ReadLineString() == line) ++n; ReadLn(); } while (!Eof());
    // reads them. The position does not move.
    std::size_t CountLines(std::string_view line);
    void Close();  // frees the text; any later operation is I/O error 103

    const std::string& FileName() const { return fileName_; }
    // Line (from 1) of the position: the line the next read starts on.
    long long Line() const;
    // Adds the file and the line of the position to an error's context,
    // where a reader nearer the fault has not set them.
    void AddPlace(class VxError& error) const;

private:
    TextReader() = default;
    void CheckOpen() const;
    void CutAtCtrlZ();
    // Skips blanks, then takes at most maxLength non-blank characters; empty
    // only at the end of the file.
    // The token points into the text: valid until the next Close.
    std::string_view ReadToken(std::size_t maxLength);
    // Line (from 1) of byte offset pos of the text.
    long long LineAt(std::size_t pos) const;
    // Gives a conversion's error the file, the token's line and the token.
    [[noreturn]] void ThrowWithToken(class VxError& error, std::string_view token,
                                     const char* expected) const;
    // The current line up to maxLength stored characters, line end unread.
    std::string ReadLine(std::size_t maxLength);

    // The text of the file, held whole: uninitialised when allocated, since
    // the file is read straight into it, and on large pages when it is large
    // (a scene file of hundreds of MB would otherwise spend much of its load
    // time on page faults).
    class Text {
    public:
        const char* data() const { return data_.get(); }
        std::size_t size() const { return size_; }
        char operator[](std::size_t i) const { return data_[i]; }
        char* Allocate(std::size_t n);           // n bytes of unspecified content
        void Truncate(std::size_t n) { size_ = n; }  // n <= size()
        void Append(const char* bytes, std::size_t n);
        void Release();

    private:
        struct Free {
            void operator()(char* p) const;
        };
        std::unique_ptr<char[], Free> data_;
        std::size_t size_ = 0;
    };

    std::string fileName_;
    Text text_;  // already cut at the first Ctrl-Z
    std::size_t pos_ = 0;
    bool closed_ = false;
};

}  // namespace vx
