#include "reports/w2/W2Paychecks.h"

#include <algorithm>
#include <tuple>

namespace taxloom::w2build {

void PaycheckNames::finish(const std::vector<std::uint32_t>& stateRank, const std::vector<std::uint32_t>& localRank) {
    for (auto& r : raw_) r.code = (r.code & kLocal) ? (kLocal | localRank.at(r.code & ~kLocal)) : stateRank.at(r.code);
    auto order = [](const Raw& a, const Raw& b) {
        return std::tie(a.emp, a.date, a.code) < std::tie(b.emp, b.date, b.code);
    };
    std::sort(raw_.begin(), raw_.end(), order);
    raw_.erase(
        std::unique(raw_.begin(), raw_.end(),
                    [](const Raw& a, const Raw& b) { return a.emp == b.emp && a.date == b.date && a.code == b.code; }),
        raw_.end());

    for (const auto& r : raw_) (r.code & kLocal ? localSlots_ : stateSlots_).emplace_back(r.emp, r.code & ~kLocal);
    for (auto* slots : {&stateSlots_, &localSlots_}) {
        std::sort(slots->begin(), slots->end());
        slots->erase(std::unique(slots->begin(), slots->end()), slots->end());
        slots->shrink_to_fit();
    }

    checks_.clear();
    slots_.clear();
    slots_.reserve(raw_.size());
    checksOf_.reserve(stateSlots_.size() + localSlots_.size());
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        const Raw& r = raw_[i];
        const bool newEmp = i == 0 || raw_[i - 1].emp != r.emp;
        if (newEmp || raw_[i - 1].date != r.date) {
            if (newEmp) {
                if (i) checksOf_[raw_[i - 1].emp].second = static_cast<std::uint32_t>(checks_.size());
                checksOf_[r.emp] = {static_cast<std::uint32_t>(checks_.size()), 0};
            }
            checks_.push_back({r.date, static_cast<std::uint32_t>(slots_.size())});
        }
        const bool local = r.code & kLocal;
        const auto& slots = local ? localSlots_ : stateSlots_;
        const auto at = std::lower_bound(slots.begin(), slots.end(), std::make_pair(r.emp, r.code & ~kLocal));
        slots_.push_back(static_cast<std::uint32_t>(at - slots.begin()) | (local ? kLocal : 0));
    }
    if (!raw_.empty()) checksOf_[raw_.back().emp].second = static_cast<std::uint32_t>(checks_.size());
    checks_.push_back({0, static_cast<std::uint32_t>(slots_.size())});
    checks_.shrink_to_fit();
    std::vector<Raw>().swap(raw_);
}

std::pair<const std::uint32_t*, const std::uint32_t*> PaycheckNames::slotsOf(std::int64_t emp,
                                                                             std::uint32_t date) const {
    const auto it = checksOf_.find(emp);
    if (it == checksOf_.end()) return {nullptr, nullptr};
    const auto begin = checks_.begin() + it->second.first, end = checks_.begin() + it->second.second;
    const auto c = std::lower_bound(begin, end, date, [](const Check& k, std::uint32_t d) { return k.date < d; });
    if (c == end || c->date != date) return {nullptr, nullptr};
    return {slots_.data() + c->first, slots_.data() + (c + 1)->first};
}

}  // namespace taxloom::w2build
