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
// 106 "Invalid numeric input" for a token that does not convert.
#include <cstdint>
#include <string>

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
    void Close();  // frees the text; any later operation is I/O error 103

    const std::string& FileName() const { return fileName_; }

private:
    TextReader() = default;
    void CheckOpen() const;
    // Skips blanks, then takes at most maxLength non-blank characters; empty
    // only at the end of the file.
    std::string ReadToken(std::size_t maxLength);
    // The current line up to maxLength stored characters, line end unread.
    std::string ReadLine(std::size_t maxLength);

    std::string fileName_;
    std::string text_;  // already cut at the first Ctrl-Z
    std::size_t pos_ = 0;
    bool closed_ = false;
};

}  // namespace vx
