#include "platform/qbwc/SoapStream.h"

#include <cstdint>

namespace taxloom::qbwc {

namespace {

// A tag, or a reference in the text, longer than this is not one the Web
// Connector sends.
constexpr std::size_t kMaxTag = 64 * 1024;
constexpr std::size_t kMaxReference = 16;
// Decoded text is written to the file in runs of this size.
constexpr std::size_t kOutBytes = 256 * 1024;

bool isPrefixOf(std::string_view a, std::string_view b) { return a.size() <= b.size() && b.substr(0, a.size()) == a; }

std::string_view localName(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isReferenceChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The character a reference names ("&lt;", "&#60;", "&#x3C;"); -1 when it
// names none and stands as it is, as the whole-body reader leaves it.
long referenceValue(std::string_view ref) {
    std::string_view name = ref.substr(1, ref.size() - 2);
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    if (name.size() < 2 || name[0] != '#') return -1;
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return -1;
    unsigned long v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (v > 0x10FFFF) throw SoapError("the reference " + std::string(ref) + " names no character");
    }
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF))
        throw SoapError("the reference " + std::string(ref) + " names no character");
    return static_cast<long>(v);
}

}  // namespace

SoapStream::SoapStream(std::string textParam, std::size_t maxKept, std::filesystem::path tempFolder)
    : textParam_(std::move(textParam)), maxKept_(maxKept), tempFolder_(std::move(tempFolder)) {}

void SoapStream::keep(std::string_view bytes) {
    if (kept_.size() + bytes.size() > maxKept_)
        throw SoapError("the call holds more than " + std::to_string(maxKept_ >> 10) + " KB besides its <" +
                        textParam_ + ">");
    kept_.append(bytes);
}

void SoapStream::emit(char c) {
    out_.push_back(c);
    if (out_.size() >= kOutBytes) {
        file_->append(out_);
        out_.clear();
    }
}

void SoapStream::endTextRun() {
    crPending_ = false;
    if (runHasText_) return;
    // Only white space since the last tag: dropped, as the whole-body
    // reader drops it.
    const std::uint64_t inFile = file_->size();
    if (runStart_ >= inFile) {
        out_.resize(static_cast<std::size_t>(runStart_ - inFile));
    } else {
        out_.clear();
        file_->truncate(runStart_);
    }
}

void SoapStream::entityDone(bool complete) {
    const long v = complete ? referenceValue(tag_) : -1;
    if (v < 0) {
        for (char c : tag_) emit(c);
    } else if (v < 0x80) {
        emit(static_cast<char>(v));
    } else if (v < 0x800) {
        emit(static_cast<char>(0xC0 | (v >> 6)));
        emit(static_cast<char>(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        emit(static_cast<char>(0xE0 | (v >> 12)));
        emit(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        emit(static_cast<char>(0x80 | (v & 0x3F)));
    } else {
        emit(static_cast<char>(0xF0 | (v >> 18)));
        emit(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
        emit(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        emit(static_cast<char>(0x80 | (v & 0x3F)));
    }
    tag_.clear();
    state_ = State::Param;
}

void SoapStream::tagDone() {
    state_ = State::Text;
    if (tag_[1] == '/') return keep(tag_);
    const std::string_view tag = tag_;
    const std::string_view name = tag.substr(1, tag.find_first_of(" \t\r\n/>", 1) - 1);
    const bool empty = tag[tag.size() - 2] == '/';
    if (localName(name) != textParam_ || empty) return keep(tag_);
    if (sawParam_) throw SoapError("the call carries its <" + textParam_ + "> twice");
    sawParam_ = true;
    // The element stays in the envelope, empty and marked, so that the
    // envelope's reader finds the text where the element stands.
    keep(tag.substr(0, tag.size() - 1));
    keep(std::string(" ") + kSpooledAttribute + "=\"\">");
    file_ = std::make_shared<qbfc::TempFile>(tempFolder_);
    runStart_ = 0;
    runHasText_ = false;
    crPending_ = false;
    state_ = State::Param;
}

void SoapStream::paramMarkup(char c) {
    tag_ += c;
    if (tag_.size() > kMaxTag) throw SoapError("a tag of the call is too long");
    if (tag_[1] == '/') {
        if (c != '>') return;
        // The parameter's end: its text is whole.
        file_->append(out_);
        std::string().swap(out_);
        keep(tag_);
        state_ = State::Text;
        return;
    }
    auto startRun = [&](State next) {
        state_ = next;
        tail_.clear();
    };
    if (tag_ == "<?") {
        skipEnd_ = "?>";
        return startRun(State::ParamSkip);
    }
    if (tag_ == "<!--") {
        skipEnd_ = "-->";
        return startRun(State::ParamSkip);
    }
    if (tag_ == "<![CDATA[") return startRun(State::ParamCData);
    if (isPrefixOf(tag_, "<!--") || isPrefixOf(tag_, "<![CDATA[")) return;
    throw SoapError("the parameter <" + textParam_ + "> must be plain text");
}

void SoapStream::paramChar(char c) {
    if (c == '\n') {
        if (!crPending_) emit('\n');
        crPending_ = false;
        return;
    }
    crPending_ = false;
    switch (c) {
        case '<':
            endTextRun();
            tag_ = "<";
            state_ = State::ParamTag;
            return;
        case '&':
            runHasText_ = true;
            tag_ = "&";
            state_ = State::Entity;
            return;
        case '\r':
            emit('\n');
            crPending_ = true;
            return;
        default:
            if (c != ' ' && c != '\t') runHasText_ = true;
            emit(c);
    }
}

void SoapStream::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        switch (state_) {
            case State::Text: {
                const std::size_t lt = bytes.find('<', i);
                keep(bytes.substr(i, (lt == std::string_view::npos ? bytes.size() : lt) - i));
                if (lt == std::string_view::npos) return;
                i = lt;
                tag_ = "<";
                quote_ = 0;
                state_ = State::Tag;
                break;
            }
            case State::Tag:
                tag_ += c;
                if (tag_.size() > kMaxTag) throw SoapError("a tag of the call is too long");
                if (tag_[1] == '?') {
                    keep(tag_);
                    tail_.clear();
                    state_ = State::Pi;
                } else if (tag_[1] == '!') {
                    if (tag_ == "<!--" || tag_ == "<![CDATA[") {
                        keep(tag_);
                        tail_.clear();
                        state_ = tag_ == "<!--" ? State::Comment : State::CData;
                    } else if (!isPrefixOf(tag_, "<!--") && !isPrefixOf(tag_, "<![CDATA[")) {
                        throw SoapError("a call may hold no document type declaration");
                    }
                } else if (quote_) {
                    if (c == quote_) quote_ = 0;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '>') {
                    tagDone();
                }
                break;
            case State::Comment:
            case State::CData:
            case State::Pi: {
                keep(std::string_view(&c, 1));
                const std::string_view end = state_ == State::Comment ? "-->" : state_ == State::CData ? "]]>" : "?>";
                tail_ += c;
                if (tail_.size() > end.size()) tail_.erase(0, tail_.size() - end.size());
                if (tail_.size() == end.size() && tail_ == end) state_ = State::Text;
                break;
            }
            case State::Param: {
                // The bulk of the text: runs without markup, references or line
                // ends copied at once.
                const std::size_t special = bytes.find_first_of("<&\r\n", i);
                const std::size_t end = special == std::string_view::npos ? bytes.size() : special;
                if (end > i) {
                    const std::string_view run = bytes.substr(i, end - i);
                    crPending_ = false;
                    if (!runHasText_ && run.find_first_not_of(" \t") != std::string_view::npos) runHasText_ = true;
                    out_.append(run);
                    if (out_.size() >= kOutBytes) {
                        file_->append(out_);
                        out_.clear();
                    }
                }
                if (special == std::string_view::npos) return;
                i = special;
                paramChar(bytes[i]);
                break;
            }
            case State::Entity:
                if (c == ';') {
                    tag_ += c;
                    entityDone(true);
                } else if (isReferenceChar(c) && tag_.size() < kMaxReference) {
                    tag_ += c;
                } else {
                    entityDone(false);
                    paramChar(c);
                }
                break;
            case State::ParamTag:
                paramMarkup(c);
                break;
            case State::ParamSkip:
                tail_ += c;
                if (tail_.size() > skipEnd_.size()) tail_.erase(0, tail_.size() - skipEnd_.size());
                if (tail_ == skipEnd_) {
                    state_ = State::Param;
                    runStart_ = file_->size() + out_.size();
                    runHasText_ = false;
                }
                break;
            case State::ParamCData:
                // "]]>" ends it; a "]" is held until what follows shows it is
                // text.
                if (c == ']') {
                    tail_ += c;
                    if (tail_.size() > 2) {
                        emit(']');
                        tail_.pop_back();
                    }
                } else if (c == '>' && tail_.size() == 2) {
                    tail_.clear();
                    crPending_ = false;
                    state_ = State::Param;
                    runStart_ = file_->size() + out_.size();
                    runHasText_ = false;
                } else {
                    for (char b : tail_) emit(b);
                    if (!tail_.empty()) crPending_ = false;
                    tail_.clear();
                    if (c == '\n' && crPending_) {
                        crPending_ = false;
                    } else if (c == '\r') {
                        emit('\n');
                        crPending_ = true;
                    } else {
                        emit(c);
                        crPending_ = false;
                    }
                }
                break;
        }
    }
}

SoapCall SoapStream::finish() {
    if (state_ != State::Text) throw SoapError("the call ended part-way");
    return parseKeptCall(std::move(kept_), std::move(file_));
}

}  // namespace taxloom::qbwc
