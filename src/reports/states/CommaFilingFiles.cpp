/*
 * Turns the report's Page2 rows, and the W-2 tables for Georgia, into comma-separated filing
 * files. Small SQL fragments (tx, amount, ssn) build one text column per row, which lines()
 * collects in statement order. foldLine folds each field to ASCII and writeLines hands the lines
 * to the context's text sink with a CommaLineFileFormat. The exports are built as whole texts,
 * then writeExportFile and writeExport fold them, encode them to Windows-1252, check them with the
 * filing-record check and write them to a private file. RegisterCommaFilingFileAssemblers puts the
 * six assemblers into the shared FilingFileAssemblers() map, once per process.
 */
#include "reports/states/CommaFilingFiles.h"

#include <mutex>

#include "layouts/AsciiFold.h"
#include "platform/db/Delimited.h"
#include "platform/db/Query.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/PrivateFile.h"
#include "reports/states/OtherStateUIBuilders.h"

namespace taxloom {

namespace {

// A text field of a line file: NULL reads as empty, and a comma, CR or LF
// becomes a blank so that the value stays one field of one line.
std::string tx(const std::string& expr) {
    // ifnull comes first because in SQLite a NULL in a replace or in a || chain makes the whole
    // line NULL; with it, a NULL middle initial is just an empty field. Example: "Smith, Jr."
    // becomes "Smith  Jr.", which stays one field.
    return "replace(replace(replace(ifnull(" + expr + ", ''), ',', ' '), char(13), ' '), char(10), ' ')";
}
// An amount with its decimal point and cents ("1234.50"); NULL reads as empty.
std::string amount(const std::string& expr) { return "ifnull(money_text(" + expr + ", 2), '')"; }
// The same without its minus sign.
std::string unsignedAmount(const std::string& expr) { return "replace(" + amount(expr) + ", '-', '')"; }
// "123-45-6789" gives "123456789"; a NULL SSN gives an empty field rather than a NULL line.
std::string ssn(const std::string& expr) { return "replace(ifnull(" + expr + ", ''), '-', '')"; }

// The statement must put the whole line into its first column; the rows come back in the
// statement's ORDER BY.
std::vector<std::string> lines(db::Database& db, const std::string& sql, std::vector<db::Value> params = {}) {
    db::Query q(db);
    q.setSql(sql).bindAll(std::move(params)).open();
    std::vector<std::string> out;
    out.reserve(q.recordCount());
    for (const auto& r : q.rows()) out.push_back(r.at(0).asString());
    return out;
}

// Drops every '-', so "12-3456789" becomes "123456789"; Georgia uses it on its bound ids.
std::string withoutDash(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '-') out += c;
    return out;
}

// Without a parameter callback each parameter reads as empty, so the statement gets empty fields
// and nothing fails here.
std::string param(const FileAssemblyContext& ctx, std::string_view caption) {
    return ctx.inputs.param ? ctx.inputs.param(caption) : std::string();
}

// A line of a line file folded to ASCII field by field; a comma that the
// folding makes (from a low quotation mark) becomes a blank, as a typed
// comma does, so that no field shifts. A character without an ASCII form
// refuses the file, naming the line.
std::string foldLine(const std::string& line, std::size_t lineNo) {
    // The tx fragments already turned data commas into blanks, so each comma still in the line
    // separates fields. Folding one field at a time lets a comma made by folding be blanked before
    // the fields are joined again.
    std::string out;
    std::size_t start = 0;
    try {
        while (true) {
            // npos marks the last field, which is folded to the end of the line and ends the loop.
            std::size_t comma = line.find(',', start);
            std::string field = FoldToAscii(
                std::string_view(line).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            for (char& c : field)
                if (c == ',') c = ' ';
            out += field;
            if (comma == std::string::npos) break;
            out += ',';
            start = comma + 1;
        }
    } catch (const AsciiFoldError& e) {
        // lineNo is 1-based, as writeLines passes it, so the message points the user at the file's
        // own line.
        throw BuildFileError("Line " + std::to_string(lineNo) + " (\"" + OneLine(line) + "\"): " + e.what());
    }
    return out;
}

// An export's text folded to ASCII line by line (its texts are quoted, so a
// comma the folding makes stays inside its field).
std::string foldExport(const std::string& text) {
    // Unlike foldLine, this does not split fields, because the export's texts are quoted.
    std::string out;
    std::size_t start = 0, lineNo = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        ++lineNo;
        try {
            out += FoldToAscii(line);
        } catch (const AsciiFoldError& e) {
            // Trailing CR and LF are dropped only from the text shown in the message, not from the
            // output.
            std::string shown(line);
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
            throw BuildFileError("Line " + std::to_string(lineNo) + " (\"" + OneLine(shown) + "\"): " + e.what());
        }
        // A last line without '\n' ends here; a text ending in '\n' ends when start reaches its
        // size.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Writes an export's text as a filing file: ASCII, for the user alone.
void writeExport(const std::filesystem::path& file, const std::string& utf8) {
    // Folding comes first, so the Windows-1252 encoding only ever receives ASCII text; a character
    // with no ASCII form has already refused the file.
    std::string bytes = shell::encodeWindows1252(foldExport(utf8), file.filename().string());
    // The same check as every filing file before it reaches the disk.
    std::vector<FileRecord> lines;
    // Splits the encoded bytes at CR LF into records for the check. A final CR LF leaves no empty
    // record, because start then equals the size.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        lines.push_back(
            FileRecord{"", bytes.substr(start, end == std::string::npos ? std::string::npos : end - start), {}});
        if (end == std::string::npos) break;
        start = end + 2;
    }
    try {
        // Each wage line carries its employee's SSN under the header "SSN".
        FileFormat format = CommaExportFileFormat();
        format.ssnHeader = true;
        CheckFilingRecords(lines, format);
    } catch (const LayoutCheckError& e) {
        throw BuildFileError(e.what());
    }
    try {
        shell::writePrivateFile(file, bytes);
    } catch (const shell::ShellError& e) {
        throw BuildFileError(e.what());
    }
}

// A line file of `fields` fields a line.
AssemblyOutcome writeLines(FileAssemblyContext& ctx, const char* progress, int fields, int ssnField,
                           const std::vector<std::string>& rows) {
    // Refuses before the format or any record is set.
    if (!ctx.text) throw BuildFileError("The comma-separated file has nowhere to be written.");
    ctx.format = CommaLineFileFormat(fields);
    ctx.format->ssnField = ssnField;
    ctx.progress(progress);
    // i + 1 makes the line numbers in fold errors start at 1.
    for (size_t i = 0; i < rows.size(); ++i) ctx.text->record("", foldLine(rows[i], i + 1), {});
    return AssemblyOutcome{};
}

AssemblyOutcome writeExportFile(FileAssemblyContext& ctx, const std::string& text) {
    // No rows means no file at all, and the outcome carries the message shown to the user.
    if (text.empty()) return AssemblyOutcome{false, "No records found, file NOT created"};
    writeExport(ctx.file, text);
    return AssemblyOutcome{};
}

}  // namespace

std::vector<std::string> ArizonaLines(db::Database& db) {
    // Five fields: SSN, last name, first name, amount and excess. Ordering by the whole line sorts
    // by SSN first, since it leads. Rows without Id are left out.
    return lines(db, "SELECT " + ssn("SSN") + " || ',' || " + tx("LastName") + " || ',' || " + tx("FirstName") +
                         " || ',' || " + amount("Amt") + " || ',' || " + amount("Excess") +
                         " AS AZ\n"
                         "FROM Page2\n"
                         "WHERE Id IS NOT NULL\n"
                         "ORDER BY AZ");
}

// Eight fields, matching CommaLineFileFormat(8) in its assembler. Amounts lose their minus sign,
// and the wage plan code is bound, so a quote in it is an ordinary character. An employee without
// California rows gets an empty TaxWages field.
std::vector<std::string> CaliforniaLines(db::Database& db, const std::string& wagePlanCode) {
    // The state wages of the employee's California rows of [W2-RS]: rows of
    // other states (left by a W-2 Process of the year) and several account
    // ids would otherwise repeat the employee's wage line.
    return lines(db,
                 "SELECT " + ssn("p.SSN") + " || ',' || " + tx("substr(p.FirstName, 1, 12)") + " || ',' || " +
                     tx("p.MI") + " || ',' || " + tx("substr(p.LastName, 1, 20)") + " || ',' || " +
                     unsignedAmount("p.Amt") + " || ',' || " + unsignedAmount("w.TaxWages") + " || ',' || " +
                     unsignedAmount("p.WithHold") + " || ',' || " + tx("?") +
                     " AS CA\n"
                     "FROM Page2 AS p\n"
                     "LEFT JOIN (SELECT EmpKey, sum(TaxWages) AS TaxWages\n"
                     "           FROM [W2-RS]\n"
                     "           WHERE State = 'CA'\n"
                     "           GROUP BY EmpKey) AS w ON p.Id = w.EmpKey\n"
                     "WHERE p.Id IS NOT NULL\n"
                     "ORDER BY CA",
                 {wagePlanCode});
}

// The SSN is cut to nine characters after its dashes are removed.
std::vector<std::string> IllinoisLines(db::Database& db) {
    return lines(db, "SELECT substr(" + ssn("SSN") + ", 1, 9) || ',' || " + tx("LastName") + " || ',' || " +
                         tx("FirstName") + " || ',' || " + tx("MI") + " || ',' || " + amount("Amt") +
                         " AS IL\n"
                         "FROM Page2\n"
                         "WHERE Id IS NOT NULL\n"
                         "ORDER BY IL");
}

// Twenty-seven fields, with empty ones made by ',,' and ',,,,,'. The SSN is the fifth field (index
// 4), as ssnField says. The inner joins pair each [W2-RS] row with each [W2-RW] row of the
// employee, and leave out employees missing from either table.
std::vector<std::string> GeorgiaW2Lines(db::Database& db, const std::string& withholdingId,
                                        const std::string& submitterEin, const std::string& taxYear) {
    const std::string sql =
        "SELECT " + tx("?") + " || ',' || " + tx("?") + " || ',,' || " + tx("?") +
        " || ',' ||\n"
        "       substr(" +
        ssn("e.sSSAN") + ", 1, 9) || ',' || " + tx("substr(e.sFirstName, 1, 15)") +
        " || ',' ||\n"
        "       " +
        tx("substr(e.sMidName, 1, 15)") + " || ',' || " + tx("substr(e.sLastName, 1, 20)") +
        " || ',,' ||\n"
        "       " +
        tx("substr(e.sAddr2, 1, 22)") + " || ',' || " + tx("substr(e.sAddr3, 1, 22)") + " || ',' || " +
        tx("substr(e.sCity, 1, 22)") +
        " || ',' ||\n"
        "       " +
        tx("e.sState") + " || ',' || " + tx("substr(e.sZip, 1, 5)") +
        " || ',,,,,' ||\n"
        "       " +
        amount("w.FedWages") + " || ',' || " + amount("w.FedTax") + " || ',' || " + amount("w.SSWages") +
        " || ',' ||\n"
        "       " +
        amount("w.SSTax") + " || ',' || " + amount("w.McareWages") + " || ',' || " + amount("w.McareTax") +
        " || ',' ||\n"
        "       " +
        tx("r.State") + " || ',' || " + amount("r.TaxWages") + " || ',' || " + amount("r.IncomeTax") +
        " AS GA\n"
        "FROM [W2-RS] AS r\n"
        "JOIN Employee AS e ON r.EmpKey = e.nKey\n"
        "JOIN [W2-RW] AS w ON r.EmpKey = w.EmpKey\n"
        "ORDER BY r.rowid, w.rowid";
    return lines(db, sql, {withoutDash(withholdingId), withoutDash(submitterEin), taxYear});
}

// Name holds the middle initial only when there is one; WithHold is written with its sign flipped
// by money_mul(-1). StateWages comes from [W2-RW].FedWages and is empty for employees without a
// row there.
std::string GenericWageExport(db::Database& db) {
    db::Query q(db);
    q.setSql(
        "SELECT RecNo, SSN,\n"
        "       iif(ifnull(MI, '') = '', ifnull(FirstName, '') || ' ' || ifnull(LastName, ''),\n"
        "           ifnull(FirstName, '') || ' ' || MI || ' ' || ifnull(LastName, '')) AS Name,\n"
        "       Amt, Excess, Weeks, money_mul(WithHold, -1) AS WithHold, FedWages AS StateWages\n"
        "FROM Page2 AS p\n"
        "LEFT JOIN [W2-RW] AS w ON p.Id = w.EmpKey\n"
        "WHERE LastName IS NOT NULL\n"
        "ORDER BY RecNo");
    q.open();
    // An empty text tells writeExportFile to write no file.
    if (q.isEmpty()) return {};
    return db::exportDelimitedText(q, db::ExportOptions{',', true});
}

std::string IowaWageExport(db::Database& db, const std::string& accountNo, const std::string& employerFedId,
                           const std::string& yearQuarter, const std::string& reportingUnitNo) {
    db::Query q(db);
    // The account number is padded with zeros to eight characters: "12345" gives "00012345", and a
    // longer number keeps its last eight. The unit number is padded to four the same way.
    q.setSql(
         "SELECT RecNo, substr('00000000' || ?, -8) AS AcctNo, ? AS FEIN, ? AS Qtr, SSN, LastName, FirstName, MI,\n"
         "       Amt, substr('0000' || ?, -4) AS RptUnitNo\n"
         "FROM Page2 AS p\n"
         "LEFT JOIN [W2-RW] AS w ON p.Id = w.EmpKey\n"
         "WHERE LastName IS NOT NULL\n"
         "ORDER BY RecNo")
        .bind(accountNo)
        .bind(employerFedId)
        .bind(yearQuarter)
        .bind(reportingUnitNo);
    q.open();
    if (q.isEmpty()) return {};
    return db::exportDelimitedText(q, db::ExportOptions{',', false});
}

void RegisterCommaFilingFileAssemblers() {
    // call_once keeps a second call from registering the assemblers again.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& m = FilingFileAssemblers();
        m[FilingFileKind::ArizonaLines] = [](FileAssemblyContext& ctx) {
            return writeLines(ctx, "Adding Arizona data...", 5, 0, ArizonaLines(ctx.db));
        };
        m[FilingFileKind::CaliforniaLines] = [](FileAssemblyContext& ctx) {
            return writeLines(ctx, "Adding California data...", 8, 0,
                              CaliforniaLines(ctx.db, param(ctx, "Wage Plan Code")));
        };
        m[FilingFileKind::IllinoisLines] = [](FileAssemblyContext& ctx) {
            return writeLines(ctx, "Adding Illinois data...", 5, 0, IllinoisLines(ctx.db));
        };
        m[FilingFileKind::GeorgiaW2Lines] = [](FileAssemblyContext& ctx) {
            // This mirrors writeLines with a 27-field format and the SSN at index 4, but posts no
            // progress text.
            if (!ctx.text) throw BuildFileError("The comma-separated file has nowhere to be written.");
            ctx.format = CommaLineFileFormat(27);
            ctx.format->ssnField = 4;
            auto rows = GeorgiaW2Lines(ctx.db, param(ctx, "GA Withholding Id"), param(ctx, "Submitter EIN"),
                                       param(ctx, "Tax Year"));
            for (size_t i = 0; i < rows.size(); ++i) ctx.text->record("", foldLine(rows[i], i + 1), {});
            return AssemblyOutcome{};
        };
        m[FilingFileKind::GenericExport] = [](FileAssemblyContext& ctx) {
            return writeExportFile(ctx, GenericWageExport(ctx.db));
        };
        // Iowa's export takes the place of the generic file of the same
        // report, so only its columns are written.
        m[FilingFileKind::IowaExport] = [](FileAssemblyContext& ctx) {
            // A quarter outside 1..4 leaves only the year, so the year text "Y" with quarter 3
            // gives "Y3", and with no quarter just "Y".
            const std::string quarter =
                ctx.inputs.quarter >= 1 && ctx.inputs.quarter <= 4 ? std::to_string(ctx.inputs.quarter) : "";
            return writeExportFile(ctx, IowaWageExport(ctx.db, param(ctx, "14. Account No."), ctx.inputs.employerFedId,
                                                       ctx.inputs.year + quarter, param(ctx, "Reporting Unit No.")));
        };
    });
}

}  // namespace taxloom
