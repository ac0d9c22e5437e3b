#include "reports/w2/W2SumsAhead.h"

#include <array>

#include "datastore/Values.h"

namespace taxloom {

namespace {

// The tables the sums are read from: the payroll lines, the listing, and
// the W-2 tables whose rows added by hand decide a one-state build's
// employees.
constexpr std::array<const char*, 6> kSources = {"QBPayroll", "wrkQBPI", "W2-RW", "W2-RO", "W2-RS", "W2-Local"};

}  // namespace

struct W2SumsAhead::Versions {
    std::array<std::uint64_t, kSources.size()> of{};
    explicit Versions(db::Database& db) {
        for (std::size_t i = 0; i < kSources.size(); ++i) of[i] = db.contentVersion(kSources[i]);
    }
};

W2SumsAhead::W2SumsAhead(db::Database& db, const std::string& StartDate, const std::string& EndDate,
                         const std::string& Target) {
    // Another connection sees what this one has committed only: with a
    // transaction open, the sums would be of the lines before it.
    if (!db.inFile() || db.transactionOpen()) return;
    try {
        start_ = SQLDateText(StartDate);
        end_ = SQLDateText(EndDate);
        target_ = Target;
        beside_.openBeside(db);
        versions_ = std::make_unique<Versions>(db);
        kept_ = w2build::heldYearSums(db);
        db_ = &db;
        // While the other connection reads, this one's changes stay in its
        // page cache: writing them to the file before the commit would wait
        // for the reading to end.
        db.exec("PRAGMA cache_spill=OFF");
        spillOff_ = true;
        beside_.stopWhen(&stop_);
        sums_ = std::async(std::launch::async, [this] {
            // One read transaction: every statement reads the same lines.
            beside_.exec("BEGIN");
            try {
                w2build::BuildSums sums = w2build::takeBuildSums(beside_, start_, end_, target_, kept_);
                beside_.exec("COMMIT");
                return sums;
            } catch (...) {
                try {
                    beside_.exec("ROLLBACK");
                } catch (...) {
                }
                throw;
            }
        });
    } catch (...) {
        // Nothing is read ahead: the build reads the lines itself.
        stop();
        db_ = nullptr;
    }
}

W2SumsAhead::~W2SumsAhead() { stop(); }

void W2SumsAhead::stop() {
    stop_ = true;
    if (sums_.valid()) {
        sums_.wait();
        sums_ = {};
    }
    if (spillOff_ && db_) {
        spillOff_ = false;
        try {
            db_->exec("PRAGMA cache_spill=ON");
        } catch (...) {
        }
    }
}

std::optional<w2build::BuildSums> W2SumsAhead::take(db::Database& db, const std::string& start, const std::string& end,
                                                    const std::string& target) {
    if (!sums_.valid()) return std::nullopt;
    const bool same = &db == db_ && start == start_ && end == end_ && target == target_ && versions_ &&
                      Versions(db).of == versions_->of;
    std::optional<w2build::BuildSums> sums;
    if (same) {
        try {
            sums = sums_.get();
        } catch (...) {
            // A reading that failed leaves the sums to the build.
        }
    }
    stop();
    served_ = sums.has_value();
    return sums;
}

}  // namespace taxloom
