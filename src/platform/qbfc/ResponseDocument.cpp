#include "platform/qbfc/ResponseDocument.h"

#include <algorithm>

namespace taxloom::qbfc {

std::uint64_t ResponseDocument::size() const {
    if (!file_) return text_.size();
    const std::uint64_t all = file_->size();
    return offset_ >= all ? 0 : std::min(length_, all - offset_);
}

void ResponseDocument::read(std::uint64_t offset, std::size_t n, std::string& out) const {
    out.clear();
    const std::uint64_t size = this->size();
    if (offset >= size) return;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
    if (file_) return file_->read(offset_ + offset, n, out);
    out.assign(text_, static_cast<std::size_t>(offset), n);
}

std::string ResponseDocument::wholeText() const {
    if (!file_) return text_;
    std::string out;
    read(0, static_cast<std::size_t>(size()), out);
    return out;
}

}  // namespace taxloom::qbfc
