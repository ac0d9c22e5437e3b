#include "editing/ArchiveYear.h"

#include "datastore/Values.h"
#include "editing/Archive.h"
#include "editing/ArchiveFiles.h"
#include "editing/LoadedData.h"
#include "layouts/YearRules.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ini/IniFile.h"
#include "reports/w2/W2DataBuild.h"

namespace taxloom {

namespace {

constexpr const char* kSection = "General";
constexpr const char* kYearKey = "W2YearBuilt";
constexpr const char* kPayrollKey = "W2YearPayroll";

// The loaded payroll as the note keeps it: a load, a second company file
// or an edited line changes it.
std::string payrollFingerprint(Board& b) {
    db::Query q(b.dbMain);
    q.setSql("SELECT count(*), total(Amt), count(DISTINCT EmpId) FROM QBPayroll").open();
    const db::Row& r = q.current();
    return r.at(0).asString() + ";" + r.at(1).asString() + ";" + r.at(2).asString();
}

bool hasSettings(const Board& b) { return !b.folders.IniPath.empty(); }

// A box below zero cannot go on a W-2: it is named, not archived.
std::string negativeBoxes(const std::string& year, const std::vector<W2NegativeBox>& boxes) {
    std::string text = "The W-2 data of " + year +
                       " cannot be archived: a correction or reversal is larger than the amounts it corrects, and "
                       "these boxes come out below zero. Correct the payroll and load it again.";
    return text + NegativeBoxLines(boxes);
}

void exportTables(Board& b, ArchiveContent& c) {
    db::ExportOptions opt;
    opt.delimiter = '|';
    opt.header = true;
    for (const ArchiveTableFile& f : ArchiveTableFiles()) {
        b.qEdit.setSql("SELECT * FROM " + db::quoteName(f.table));
        std::string text = db::exportDelimitedText(b.qEdit, opt);
        b.qEdit.close();
        // What a restore could not read back is never archived.
        c.rows.push_back(CheckArchiveText(f.table, text, std::string(f.table) + " data"));
        c.texts.push_back(std::move(text));
    }
    c.employees = db::scalar(b.dbMain, "SELECT count(*) FROM Employee").asInt();
    c.w2Forms = db::scalar(b.dbMain, "SELECT count(*) FROM [W2-RW]").asInt();
}

}  // namespace

std::string W2FormsText(std::int64_t forms) {
    return forms == 1 ? std::string("the W-2 form of 1 employee")
                      : "the W-2 forms of " + GroupedCount(forms) + " employees";
}

void RememberW2YearBuilt(Board& b, const std::string& year) {
    if (!hasSettings(b)) return;
    IniFile ini(b.iniPath());
    ini.setAutoSave(false);
    ini.writeString(kSection, kYearKey, Trim(year));
    ini.writeString(kSection, kPayrollKey, payrollFingerprint(b));
    ini.save();
}

void ForgetW2YearBuilt(Board& b) {
    if (!hasSettings(b)) return;
    IniFile ini(b.iniPath());
    if (!ini.valueExists(kSection, kYearKey) && !ini.valueExists(kSection, kPayrollKey)) return;
    ini.setAutoSave(false);
    ini.deleteKey(kSection, kYearKey);
    ini.deleteKey(kSection, kPayrollKey);
    ini.save();
}

bool W2TablesHoldYear(Board& b, const std::string& year) {
    if (!hasSettings(b)) return false;
    IniFile ini(b.iniPath());
    const std::string built = ini.readString(kSection, kYearKey);
    return !built.empty() && built == Trim(year) && ini.readString(kSection, kPayrollKey) == payrollFingerprint(b);
}

void WatchW2Builds(Board& board) {
    if (auto w2 = board.hooks.ProcessW2Data) {
        board.hooks.ProcessW2Data = [w2](Board& b) {
            ForgetW2YearBuilt(b);
            const std::string year = b.GetParamValue("Tax Year");
            const bool everyState = b.GetParamValue("W2 File") == "Social Security";
            w2(b);
            if (everyState) RememberW2YearBuilt(b, year);
        };
    }
    if (auto quarter = board.hooks.ProcessUnemployment) {
        board.hooks.ProcessUnemployment = [quarter](Board& b) {
            ForgetW2YearBuilt(b);
            quarter(b);
        };
    }
}

ArchiveContent PrepareArchiveContent(Board& b) {
    ArchiveContent c;
    c.year = W2DataYear(b);
    b.qEdit.close();
    // Lines of the year are what a W-2 is built from; without any (a
    // restored year, W-2 data typed by hand) the tables are archived as
    // they stand.
    const bool linesOfYear =
        db::scalar(b.dbMain, "SELECT EXISTS (SELECT 1 FROM QBPayroll WHERE substr(TrxDt, 1, 4) = ?)", {c.year})
            .asBool();
    if (!linesOfYear || W2TablesHoldYear(b, c.year)) {
        exportTables(b, c);
    } else {
        const auto year = years::YearOf(c.year);
        const std::string wageBase = year ? SSWageBaseOfYear(*year) : std::string();
        if (wageBase.empty())
            throw ArchiveRefusal(
                "The W-2 data of " + c.year + " cannot be built for the archive: the Social Security wage base of " +
                c.year + " is not in the year rules; they hold the years " + years::YearsText(years::W2Years()) + ".");
        // Built, exported and undone: the archive never changes what is loaded.
        db::Database::Transaction tx(b.dbMain);
        const W2BuildTotals totals =
            BuildW2Data(b.dbMain, "1/1/" + c.year, "12/31/" + c.year, "Social Security", wageBase);
        if (!totals.NegativeBoxes.empty()) throw ArchiveRefusal(negativeBoxes(c.year, totals.NegativeBoxes));
        exportTables(b, c);
        c.builtForArchive = true;
        tx.rollback();
    }
    if (c.w2Forms == 0) {
        const std::string employer =
            Trim(db::scalar(b.dbMain, "SELECT ifnull(max(sCompanyName), '') FROM Company").asString());
        throw ArchiveRefusal(
            "The W-2 year " + c.year + (employer.empty() ? "" : " of " + employer) +
            " holds no W-2 form, so there is nothing to archive" +
            (!linesOfYear ? ": process the W-2 first." : ": no payroll line of " + c.year + " makes a W-2 amount."));
    }
    return c;
}

}  // namespace taxloom
