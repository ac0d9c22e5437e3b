#pragma once
// The sums a W-2 data build reads of the payroll lines, taken on a second
// connection to the database while the program works out something else
// first (a quarter's Process computes the quarter's UI wages, then builds
// the W-2 data of the quarter): the build then takes them up instead of
// reading the lines itself. They hold only where the lines, the Payroll
// Item Listing and the W-2 tables are as they were when the reading began;
// otherwise, and wherever the reading failed, the build reads the lines
// itself as always.
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/Database.h"
#include "reports/w2/W2BuildSums.h"

namespace taxloom {

class W2SumsAhead {
public:
    // Begins reading the sums of a build of `db`'s lines from `StartDate`
    // to `EndDate` (month/day/year texts) for `Target`. Nothing is read
    // where `db` is no database file, or where a transaction is open on it
    // (whose changes another connection would not see).
    W2SumsAhead(db::Database& db, const std::string& StartDate, const std::string& EndDate, const std::string& Target);
    // Stops the reading where it is still going and waits for it.
    ~W2SumsAhead();
    W2SumsAhead(const W2SumsAhead&) = delete;
    W2SumsAhead& operator=(const W2SumsAhead&) = delete;

    // The sums, once read, where they are those of a build of `db` for this
    // period (statement dates) and target as its tables are now.
    std::optional<w2build::BuildSums> take(db::Database& db, const std::string& start, const std::string& end,
                                           const std::string& target);
    // Whether take() handed the sums over.
    bool served() const { return served_; }

private:
    struct Versions;
    void stop();

    db::Database* db_ = nullptr;
    std::string start_, end_, target_;
    std::unique_ptr<Versions> versions_;
    std::shared_ptr<const w2build::YearSums> kept_;
    db::Database beside_;
    std::atomic<bool> stop_{false};
    std::future<w2build::BuildSums> sums_;
    bool spillOff_ = false;
    bool served_ = false;
};

}  // namespace taxloom
