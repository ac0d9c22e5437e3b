#include "editing/LoadedData.h"

#include <algorithm>
#include <map>

#include "datastore/Values.h"
#include "editing/ArchiveFiles.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "platform/db/Database.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ini/IniFile.h"

namespace taxloom {

namespace {

std::string counted(std::int64_t n, const char* one, const char* many) {
    return GroupedCount(n) + " " + (n == 1 ? one : many);
}

// Each employee's W-2 in an archive's files (or in what an archive would
// hold now), as one text: the employee row and every W-2, RO, RS and local
// row of theirs, each table's rows in order. Employees without a W-2 row
// have no form and are left out. Files that cannot be read hold none.
using W2Signatures = std::map<std::string, std::string>;  // by employee key
W2Signatures signaturesOf(const std::vector<std::string>& texts) {
    W2Signatures out;
    std::map<std::string, bool> hasForm;
    const auto& files = ArchiveTableFiles();
    for (std::size_t i = 0; i < files.size() && i < texts.size(); ++i) {
        const std::string table = files[i].table;
        if (table == "Company") continue;
        std::vector<ArchiveRecord> records;
        try {
            records = SplitArchiveText(texts[i], table);
        } catch (const ArchiveFileError&) {
            return {};
        }
        if (records.empty()) continue;
        const auto& header = records.front().fields;
        std::size_t keyColumn = header.size();
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k].text == (table == "Employee" ? "nKey" : "EmpKey")) keyColumn = k;
        if (keyColumn == header.size()) return {};
        std::vector<std::pair<std::string, std::string>> rows;
        for (std::size_t r = 1; r < records.size(); ++r) {
            const auto& fields = records[r].fields;
            if (keyColumn >= fields.size()) return {};
            std::string row = table + ":";
            for (const ArchiveField& f : fields) row += (f.quoted ? "\"" : "") + f.text + '\x1f';
            rows.emplace_back(fields[keyColumn].text, row + '\x1e');
            if (table == "W2-RW") hasForm[fields[keyColumn].text] = true;
        }
        std::sort(rows.begin(), rows.end());
        for (auto& [key, row] : rows) out[key] += row;
    }
    std::erase_if(out, [&](const auto& e) { return !hasForm.count(e.first); });
    return out;
}

}  // namespace

bool LoadedData::empty() const {
    return !employerRow && employees == 0 && payrollLines.empty() && rows1099 == 0 && w2Forms == 0;
}

std::string LoadedData::describe() const {
    std::string who = Trim(employer).empty() ? std::string("The employer") : Trim(employer);
    if (!Trim(fedId).empty()) who += " (" + Trim(fedId) + ")";
    std::vector<std::string> parts;
    if (employees) parts.push_back(counted(employees, "employee", "employees"));
    for (const auto& [year, n] : payrollLines)
        parts.push_back(counted(n, "payroll line", "payroll lines") +
                        (year.empty() ? " without a date" : " of " + year));
    if (rows1099) parts.push_back(counted(rows1099, "1099 row", "1099 rows"));
    if (w2Forms) {
        std::string forms = W2FormsText(w2Forms) + " for " + w2Year;
        if (w2FormsNotArchived == w2Forms)
            forms += archive ? ", none of them as archived on " + archive->ArchiveDt : std::string(", not archived");
        else if (w2FormsNotArchived == 1) forms += ", 1 of them not in an archive";
        else if (w2FormsNotArchived) forms += ", " + GroupedCount(w2FormsNotArchived) + " of them not in an archive";
        else if (archive) forms += ", archived on " + archive->ArchiveDt;
        parts.push_back(forms);
    }
    std::string list;
    for (std::size_t i = 0; i < parts.size(); ++i)
        list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return list.empty() ? who : who + ": " + list;
}

namespace {

// The year of the W-2 data from the years of the loaded payroll lines ("" for
// lines without a date, which tell nothing).
std::string dataYear(Board& b, const std::vector<std::string>& payrollYears) {
    std::vector<std::string> loaded;
    for (const std::string& y : payrollYears)
        if (!y.empty()) loaded.push_back(y);
    if (loaded.size() == 1 && years::YearOf(loaded.front())) return loaded.front();
    if (b.ArchiveMode && !b.folders.IniPath.empty()) {
        const std::string restored = Trim(IniFile(b.iniPath()).readString("General", "ArchiveYear"));
        if (years::YearOf(restored)) return restored;
    }
    return b.DefaultTaxYear();
}

}  // namespace

std::string W2DataYear(Board& b) {
    std::vector<std::string> payrollYears;
    db::Query q(b.dbMain);
    q.setSql("SELECT DISTINCT substr(TrxDt, 1, 4) FROM QBPayroll WHERE TrxDt IS NOT NULL")
        .forEach([&](const db::Row& r) { payrollYears.push_back(r.at(0).asString()); });
    return dataYear(b, payrollYears);
}

LoadedData SummarizeLoadedData(Board& b) {
    LoadedData d;
    db::Database& db = b.dbMain;
    db::Query q(db);
    q.setSql("SELECT sCompanyName, sFederalNum FROM Company ORDER BY Id LIMIT 1").open();
    if (!q.isEmpty()) {
        d.employerRow = true;
        d.employer = NullToBlank(q.fieldByName("sCompanyName"));
        d.fedId = NullToBlank(q.fieldByName("sFederalNum"));
    }
    q.close();
    d.employees = db::scalar(db, "SELECT count(*) FROM Employee").asInt();
    q.setSql(R"(SELECT ifnull(substr(TrxDt, 1, 4), '') AS Yr, count(*) AS Lines
FROM QBPayroll
GROUP BY Yr
ORDER BY Yr)")
        .forEach([&](const db::Row& r) { d.payrollLines.emplace_back(r.at(0).asString(), r.at(1).asInt()); });
    std::vector<std::string> payrollYears;
    for (const auto& [year, lines] : d.payrollLines) payrollYears.push_back(year);
    d.w2Year = dataYear(b, payrollYears);
    d.rows1099 = db::scalar(db, "SELECT count(*) FROM Misc1099").asInt();
    // Nothing to archive without W-2 rows or payroll lines of the year.
    const bool w2Rows = db::scalar(db, "SELECT count(*) FROM [W2-RW]").asInt() > 0;
    const bool linesOfYear =
        db::scalar(db, "SELECT EXISTS (SELECT 1 FROM QBPayroll WHERE substr(TrxDt, 1, 4) = ?)", {d.w2Year}).asBool();
    if (!w2Rows && !linesOfYear) return d;
    try {
        d.content = PrepareArchiveContent(b);
    } catch (const std::exception& e) {
        d.archiveRefusal = db::CauseText(e);
        return d;
    }
    d.w2Forms = d.content->w2Forms;

    // What an archive would hold now, compared employee by employee with
    // every archive of this employer and year: a W-2 that one of them holds
    // as it stands can be restored.
    std::vector<rCompany> archives;
    if (!b.folders.BaseDir.empty()) {
        try {
            for (rCompany& c : ReadArchiveList(ArchiveListPath(b)))
                if (c.FedId == Trim(d.fedId) && c.TaxYear == d.w2Year && IsArchiveFileStem(c.FileStem))
                    archives.push_back(std::move(c));
        } catch (const std::exception&) {
            archives.clear();  // an unreadable list holds no archive to compare with
        }
        d.archive = NewestArchive(archives, Trim(d.fedId), d.w2Year);
    }
    std::vector<W2Signatures> kept;
    for (const rCompany& c : archives) {
        std::vector<std::string> texts;
        try {
            for (const ArchiveTableFile& f : ArchiveTableFiles())
                texts.push_back(ReadArchiveFile(b.folders.ArchiveDir / (c.FileStem + f.suffix)));
        } catch (const ArchiveFileError&) {
            continue;  // an archive that cannot be read keeps nothing
        }
        kept.push_back(signaturesOf(texts));
    }
    for (const auto& form : signaturesOf(d.content->texts)) {
        const bool archived = std::any_of(kept.begin(), kept.end(), [&](const W2Signatures& k) {
            auto it = k.find(form.first);
            return it != k.end() && it->second == form.second;
        });
        if (!archived) ++d.w2FormsNotArchived;
    }
    return d;
}

bool AskToReplaceArchive(Board& b, const std::string& who, const rCompany& earlier, std::int64_t newForms) {
    std::string earlierForms;
    try {
        const std::string rows = IniFile(ArchiveListPath(b)).readString(earlier.Section, "RWRows");
        if (!rows.empty()) earlierForms = ", with " + W2FormsText(std::stoll(rows));
    } catch (const std::exception&) {
    }
    return b.ui.ask("An archive of " + who + " for " + earlier.TaxYear + " made on " + earlier.ArchiveDt +
                        (earlier.ArchiveTime.empty() ? "" : " " + earlier.ArchiveTime) + " exists" + earlierForms +
                        ". Do you want the new archive, with " + W2FormsText(newForms) +
                        ", to replace it? Yes replaces it; No keeps it and writes the new archive beside it.",
                    DefaultAnswer::No);
}

bool ConfirmReplacingLoadedData(Board& b, const std::string& step, bool* archived, const rCompany* restoring) {
    const LoadedData d = SummarizeLoadedData(b);
    if (d.empty()) return true;
    if (!b.ui.ask(step + " What is loaded now goes: " + d.describe() + ". Do you want to continue?", DefaultAnswer::No))
        return false;
    const std::string id = Trim(d.fedId);
    if (!IsFedIdFormat(id) || b.folders.ArchiveDir.empty()) return true;
    const std::string who = Trim(d.employer).empty() ? id : Trim(d.employer) + " (" + id + ")";
    if (!d.archiveRefusal.empty())
        return b.ui.ask("The W-2 data of " + who + " for " + d.w2Year + " cannot be archived first: " +
                            d.archiveRefusal + "\nDo you want to continue without an archive of it?",
                        DefaultAnswer::No);
    if (!d.content || d.w2FormsNotArchived == 0) return true;
    if (!b.ui.ask("Do you want to archive the W-2 data of " + who + " for " + d.w2Year +
                      " first? The archive will hold " + W2FormsText(d.w2Forms) +
                      (d.content->builtForArchive ? ", built from the payroll lines of the whole year" : "") +
                      ", so that they can be restored later" +
                      (d.w2FormsNotArchived == d.w2Forms ? "."
                                                         : " (" + GroupedCount(d.w2FormsNotArchived) +
                                                               " of them not in an archive as they are now)."),
                  DefaultAnswer::Yes))
        return true;
    // The archive being restored stays whatever is answered.
    const bool replace = d.archive && !(restoring && restoring->Section == d.archive->Section) &&
                         AskToReplaceArchive(b, who, *d.archive, d.w2Forms);
    try {
        BusyCursor cursor(b.ui);
        WriteArchive(b, id, Trim(d.employer), *d.content, replace ? &*d.archive : nullptr);
        b.ShowStatus("The W-2 data of " + who + " for " + d.w2Year + " was archived: " + W2FormsText(d.w2Forms));
    } catch (const std::exception& e) {
        b.ui.showMessage(
            MessageKind::Error,
            "The W-2 data of " + who + " could not be archived, so nothing was replaced: " + db::CauseText(e));
        return false;
    }
    if (archived) *archived = true;
    return true;
}

}  // namespace taxloom
