// The load year's sums of the W-2 data build counted while a load writes
// the payroll lines (YearTally): the same sums, with the statements' own
// money sum, as the build's pass over the year's lines takes.
#include <map>
#include <set>
#include <unordered_map>

#include "platform/db/RowReader.h"
#include "reports/w2/W2BuildSums.h"

namespace taxloom::w2build {

namespace {

// Besides the year roles: the lines whose sign the build turns.
constexpr std::uint8_t kFlip = 32;

struct Feeds {
    std::uint8_t roles = 0;
    std::size_t box14 = 0;
};

std::optional<std::string> optionalText(const std::string* text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

struct YearTally::Counts {
    std::map<std::string, Feeds, std::less<>> feedsOf;
    // The texts of a load are kept while it writes: each is looked up once.
    std::unordered_map<const std::string*, const Feeds*> byText;
    YearSums sums;
    bool plain = true;
    // The sums of the items whose sign the build decides from the whole
    // year (kAmt): per item and tax tracking, and the box-14 amounts of such
    // items per employee, kind and item, as they stand and with the sign
    // turned.
    std::map<std::pair<std::string, std::string>, db::MoneySum> ofFlipItem;
    std::map<std::tuple<EmpKey, std::size_t, std::string>, std::pair<db::MoneySum, db::MoneySum>> flipBox14;
    // The withholding per employee, W-2 state and item, given its state
    // accounts once the Payroll Item Listing is complete.
    std::map<std::tuple<std::optional<std::int64_t>, std::optional<std::string>, std::string>, db::MoneySum>
        withholding;
};

YearTally::YearTally() : c_(std::make_unique<Counts>()) {
    auto& feeds = c_->feedsOf;
    markYearRoles(feeds);
    for (const char* t :
         {"Allocated Tips", "SCorp Pd Med Premium", "Fringe Benefits", "Taxable Grp Trm Life", "Sec 83i Tax Deferral"})
        feeds[t].roles |= kFlip;
}

YearTally::~YearTally() = default;

void YearTally::add(const Value& emp, const std::string* taxTrack, const std::string& item, const std::string* state,
                    const std::string* w2State, std::optional<std::int64_t> amount) {
    Counts& c = *c_;
    if (!c.plain || !taxTrack) return;
    auto known = c.byText.find(taxTrack);
    if (known == c.byText.end()) {
        auto it = c.feedsOf.find(*taxTrack);
        known = c.byText.emplace(taxTrack, it == c.feedsOf.end() ? nullptr : &it->second).first;
    }
    const Feeds* f = known->second;
    if (!f) return;
    if (!emp.isNull() && !emp.isInteger()) {
        c.plain = false;  // the statements order such a key their own way
        return;
    }
    const EmpKey key{emp.isNull(), emp.isNull() ? 0 : emp.asInt()};
    const std::optional<std::int64_t> empId = key.null ? std::nullopt : std::optional<std::int64_t>(key.id);
    // The amount as the table holds it.
    const Value amt = amount ? Value(Currency::fromRaw(*amount).toDouble()) : Value();
    YearSums& y = c.sums;
    if (f->roles & kFlip) c.ofFlipItem[{item, *taxTrack}].add(amt);
    if (f->roles & kYearBox14) {
        if (f->roles & kFlip) {
            auto& sums = c.flipBox14[{key, f->box14, item}];
            sums.first.add(amt);
            sums.second.add(amount ? Value(-Currency::fromRaw(*amount).toDouble()) : Value());
        } else {
            y.box14.add(key, f->box14, amt);
        }
    }
    if ((f->roles & kYearRetirement) && amount && *amount != 0) {
        if (key.null) y.retirementNull = true;
        else y.retirement.insert(key.id);
    }
    if (f->roles & kYearKentucky) {
        if (state && *state == "KY") y.kentucky.add(key, 0, amt);
        if (w2State && *w2State == "KY") y.kentuckyW2.add(key, 0, amt);
    }
    if (f->roles & kYearLocal) y.localTax.add(LocalKey{empId, optionalText(w2State), item, *taxTrack}, 0, amt);
    if (f->roles & kYearWithholding) c.withholding[{empId, optionalText(w2State), item}].add(amt);
}

void YearTally::keep(Database& db) {
    Counts& c = *c_;
    if (!c.plain) return;
    try {
        YearSums& y = c.sums;
        // The items carried negative: those whose lines net below 0 over the
        // year, as the build's memory.flipItems.
        std::set<std::pair<std::string, std::string>> flipped;
        for (const auto& [item, sum] : c.ofFlipItem) {
            const Value total = sum.result();
            if (!total.isNull() && total.asDouble() < 0) flipped.insert(item);
        }
        for (const auto& [k, sums] : c.flipBox14) {
            const auto& [emp, kind, item] = k;
            const bool turned = flipped.count({item, box14Kinds()[kind].taxTrack}) > 0;
            y.box14.add(emp, kind, turned ? sums.second : sums.first);
        }
        std::map<std::string, std::vector<std::optional<std::string>>, std::less<>> accountsOf;
        db::RowReader r(db, "SELECT DISTINCT PayrollItem, AccountId FROM wrkQBPI");
        while (r.next()) {
            if (r.isNull(0)) continue;  // joins no line
            if (!r.isText(0) || !(r.isNull(1) || r.isText(1))) return;
            accountsOf[std::string(r.text(0))].push_back(r.isNull(1) ? std::nullopt
                                                                     : std::optional<std::string>(r.text(1)));
        }
        for (const auto& [k, sum] : c.withholding) {
            const auto& [emp, w2State, item] = k;
            auto accounts = accountsOf.find(item);
            if (accounts == accountsOf.end()) continue;
            for (const auto& account : accounts->second) y.withholding.add(RsKey{emp, w2State, account}, 0, sum);
        }
        keepYearSums(db, std::move(y));
    } catch (const std::exception&) {
        // A sum too large to be held exactly: the build takes the sums itself
        // and reports it.
    }
}

}  // namespace taxloom::w2build
