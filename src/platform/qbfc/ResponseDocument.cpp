#include "platform/qbfc/ResponseDocument.h"

namespace taxloom::qbfc {

void ResponseDocument::read(std::uint64_t offset, std::size_t n, std::string& out) const {
    if (file_) return file_->read(offset, n, out);
    out.clear();
    if (offset < text_.size()) out.assign(text_, static_cast<std::size_t>(offset), n);
}

std::string ResponseDocument::wholeText() const {
    if (!file_) return text_;
    std::string out;
    file_->read(0, static_cast<std::size_t>(file_->size()), out);
    return out;
}

}  // namespace taxloom::qbfc
