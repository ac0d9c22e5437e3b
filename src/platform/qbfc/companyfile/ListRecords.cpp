#include "platform/qbfc/companyfile/ListRecords.h"

#include <stdexcept>

#include "platform/qbfc/XmlChunks.h"

namespace taxloom::qbfc::companyfile {

std::string_view ForwardText::get(std::size_t from, std::size_t to) {
    if (from >= to) return {};
    // A range behind the reading, or far ahead of it, starts a reading of
    // its own: passing over the text between would cost more.
    constexpr std::size_t kPassOver = std::size_t(1) << 20;
    if (!reader_ || from < base_ || from > base_ + w_.size() + kPassOver) {
        reader_.emplace(text_.read(from));
        w_.clear();
        base_ = from;
    }
    auto more = [&] {
        // What lies before `from` is let go before the next piece comes.
        const std::size_t drop = std::min(from - base_, w_.size());
        w_.erase(0, drop);
        base_ += drop;
        if (!reader_->next(w_)) throw std::runtime_error("the company file ended before the text read from it");
    };
    while (base_ + w_.size() < to) more();
    return std::string_view(w_).substr(from - base_, to - from);
}

pugi::xml_node RecordDocument::parse(std::string_view name, std::string_view startTag, std::string_view content) {
    text_.clear();
    if (startTag.empty()) text_.append("<").append(name).append(">");
    else text_.append(startTag);
    prefix_ = text_.size();
    contentSize_ = content.size();
    text_.append(content).append("</").append(name).append(">");
    xmlchunks::parseDocumentInPlace(doc_, text_);
    return doc_.first_child();
}

std::ptrdiff_t RecordDocument::contentOffset(std::size_t parsedOffset) const {
    if (parsedOffset < prefix_) return -1;
    return static_cast<std::ptrdiff_t>(std::min(parsedOffset - prefix_, contentSize_));
}

std::size_t RecordDocument::offsetOf(const pugi::xml_node& node) {
    const std::ptrdiff_t at = node.offset_debug();
    return at > 0 ? static_cast<std::size_t>(at) - 1 : 0;
}

}  // namespace taxloom::qbfc::companyfile
