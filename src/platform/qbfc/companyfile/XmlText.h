#pragma once
// The text of a company data file as the XML parser reads it: the bytes in
// the encoding the file declares (a byte-order mark, else the XML
// declaration, else UTF-8) turned into UTF-8 a piece at a time, so that a
// file of any size is read in bounded memory, and positions in that text
// turned back into the file's own byte offsets and line numbers for the
// messages that refuse it.
//
// UTF-8, UTF-16 (with its byte-order mark, or told by the "<?" of its
// declaration), windows-1252, ISO-8859-1 and US-ASCII are read. Bytes that
// are not valid in the file's encoding, the control characters XML forbids
// (a NUL byte among them) and U+FEFF after the start refuse the whole file:
// a letter is never replaced or dropped.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom::qbfc::companyfile {

// The bytes of a company data file, read again whenever a part of its text
// is asked for: the file itself (which must not change while it is open),
// or bytes held in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes at `offset`; fewer only at the end.
    virtual std::size_t read(std::uint64_t offset, char* to, std::size_t size) = 0;
    virtual std::uint64_t size() const = 0;

    // Throws std::runtime_error when the file cannot be read.
    static std::shared_ptr<ByteSource> file(const std::filesystem::path& path);
    static std::shared_ptr<ByteSource> bytes(std::string bytes);
};

class XmlText {
public:
    // Tells the file's encoding from its first bytes. Throws
    // std::runtime_error (naming byte 0) for an encoding that is not read or
    // a byte-order mark that contradicts the declaration. `pieceBytes` is
    // the size of the pieces the file is read in.
    explicit XmlText(std::shared_ptr<ByteSource> source, std::size_t pieceBytes = 4u << 20);

    // "UTF-8", "UTF-16LE", "UTF-16BE", "windows-1252", "ISO-8859-1", "US-ASCII".
    const std::string& encoding() const { return encoding_; }

    // Reads the UTF-8 text (without a byte-order mark) a piece at a time.
    // Throws std::runtime_error naming the byte offset and line of the first
    // byte that cannot be read.
    class Reader {
    public:
        Reader(Reader&&) noexcept;
        ~Reader();
        // Appends the next piece of the text to `out`; false at its end.
        bool next(std::string& out);

    private:
        friend class XmlText;
        struct State;
        explicit Reader(std::unique_ptr<State> state);
        std::unique_ptr<State> s_;
    };
    // The text from its start, or from a position in it (at the start of a
    // character), read again from the file.
    Reader read(std::size_t from = 0) const;
    // The same for text a reading from the start has already checked: the
    // same pieces, an in-place text's bytes not checked again.
    Reader readChecked(std::size_t from) const;

    // Whether the text is the file's own bytes (UTF-8 after any byte-order
    // mark), so that a part of it can be read straight from the file.
    bool inPlace() const { return width_ == Width::Utf8; }
    // Appends the text [from, to) of an in-place text to `out`, read straight
    // from the file: only for text a reading has already checked (the source
    // refuses a file changed since).
    void copyChecked(std::size_t from, std::size_t to, std::string& out) const;

    // The byte offset in the file of a position in the text, and its line
    // (from 1). Positions the reading has passed are found again in the
    // file.
    std::size_t fileOffset(std::size_t textOffset) const;
    std::size_t line(std::size_t textOffset) const;
    // "byte 1234 (line 56)".
    std::string place(std::size_t textOffset) const;

private:
    enum class Width { Utf8, Utf16, SingleByte };
    struct Checkpoint {
        std::size_t text = 0;
        std::uint64_t file = 0;
        std::size_t line = 1;
    };
    std::pair<std::uint64_t, std::size_t> locate(std::size_t textOffset) const;
    std::shared_ptr<ByteSource> source_;
    std::size_t pieceBytes_;
    std::size_t bom_ = 0;  // the byte-order mark's length in the file
    Width width_ = Width::Utf8;
    std::string encoding_ = "UTF-8";
    std::string converter_;  // ICU's name; "" for UTF-8
    // Where each piece read from the start began: positions before the
    // reading are found again from the last of them.
    std::shared_ptr<std::vector<Checkpoint>> checkpoints_;
};

// "byte 1234 (line 56)" for a file offset and line.
std::string placeText(std::uint64_t fileOffset, std::size_t line);

// What is wrong with the reference "&name;" ("" when nothing is): the
// parser would pass over an entity other than the five XML defines
// ("&nbsp;"), or turn a character reference into a character no XML file
// holds ("&#0;").
std::string referenceFault(std::string_view name);

}  // namespace taxloom::qbfc::companyfile
