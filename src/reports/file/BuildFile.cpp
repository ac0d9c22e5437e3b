#include "reports/file/BuildFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "platform/db/Query.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom {

namespace {

// Stands at the end of a hint until the proposal knows the file's
// extension (hintTail).
constexpr const char* kHintTail = "\x1F";

// What the user may change in the proposed name, in the words of the rule
// TargetFile and BuildFilingFile apply.
std::string hintTail(const std::string& extension) {
    std::string t = ".  You can rename the file";
    if (!extension.empty())
        t +=
            ", but its name must end with " + extension + " (a name typed without an extension gets " + extension + ")";
    return t + ". If you cannot write to this folder, choose another one, for example on a USB drive.";
}

bool sameExtension(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
constexpr const char* kIrsFireSite = "https://fire.irs.gov";
constexpr const char* kSsaEmployerSite = "https://www.ssa.gov/employer/";

std::string param(const BuildFileInputs& in, std::string_view caption) {
    return in.param ? in.param(caption) : std::string();
}

std::string lastTwo(const std::string& year) { return year.size() >= 2 ? year.substr(year.size() - 2) : year; }

std::string quarterText(const BuildFileInputs& in) {
    return in.quarter >= 1 && in.quarter <= 4 ? std::to_string(in.quarter) : "";
}

// A record file of a state report: name, name in the hint, completion, and
// the layouts whose records it may hold.
struct RecordReport {
    std::string name;
    std::string hintName;  // empty: the name
    std::string completion;
    std::vector<std::string> layouts;
};

std::string ufile(const char* state, const std::string& name) {
    return std::string(state) + " " + name + " file is complete";
}

}  // namespace

std::string SafeFileNamePart(std::string_view text) {
    std::string t = Trim(text);
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        bool bad = c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", static_cast<char>(c)) != nullptr;
        if (c == '.') {
            // A run of dots, or a dot that would start the name, is no name part.
            size_t j = i;
            while (j < t.size() && t[j] == '.') ++j;
            if (j - i > 1 || i == 0) {
                out += '_';
                i = j - 1;
                continue;
            }
        }
        out += bad ? '_' : static_cast<char>(c);
    }
    return out.empty() ? "_" : out;
}

FileProposal ProposeFilingFile(const BuildFileInputs& in, const std::filesystem::path& defaultFolder) {
    FileProposal p;
    p.pathLabel = "Path and File Name:";
    p.path = defaultFolder;
    const std::string q = quarterText(in);
    const std::string yyyy = in.year;
    const std::string yy = lastTwo(in.year);
    auto named = [&](const std::string& hintName) { p.hint = "The file will be named " + hintName + kHintTail; };

    // Reports whose file is the records of wrkFileOut.
    std::map<int, RecordReport> records = {
        {2, {"UIWAGE.TXT", "UIWAGE.txt", "Alabama UIWAGE.txt file is complete", {"AL-"}}},
        {3, {"AR209B.TXT", "", ufile("Arkansas", "AR209B.TXT"), {"AR-"}}},
        {7, {"WageData", "", ufile("Connecticut", "WageData"), {"CT-"}}},
        {14, {"UIWAGE.TXT", "", ufile("Idaho", "UIWAGE.TXT"), {"ID-UNEMP"}}},
        {16, {"UIWAGE.TXT", "", ufile("Indiana", "UIWAGE.TXT"), {"IN-A", "IN-B", "IN-E", "IN-F", "IN-S", "IN-T"}}},
        {18, {"UIWAGE.TXT", "", ufile("Kentucky", "UIWAGE.TXT"), {"KY-"}}},
        {19, {"UIWAGE.TXT", "", ufile("Louisiana", "UIWAGE.TXT"), {"LA-MMREF-"}}},
        {21, {"UIWAGE.TXT", "", ufile("Maryland", "UIWAGE.TXT"), {"MD-80"}}},
        {23, {"UIA1028.TXT", "", ufile("Michigan", "UIA1028.TXT"), {"MI-"}}},
        {24, {"UIWAGE.TXT", "", ufile("Minnesota", "UIWAGE.TXT"), {"MN-"}}},
        {28, {"ESCNC.WGS", "", ufile("North Carolina", "ESCNC.WGS"), {"NC-"}}},
        {33, {"UIWAGE.CSV", "", ufile("New Mexico", "UIWAGE.CSV"), {"NM-"}}},
        {34, {"UIWAGE.TXT", "", ufile("Nevada", "UIWAGE.TXT"), {"NV-"}}},
        {35, {"UIWAGE.TXT", "", ufile("New York", "UIWAGE.TXT"), {"NY-"}}},
        {36, {"UIWAGE.TXT", "", ufile("Ohio", "UIWAGE.TXT"), {"OH-"}}},
        {37, {"UIWAGE.TXT", "", ufile("Oklahoma", "UIWAGE.TXT"), {"OK-ICESA-"}}},
        {38, {"wagerpt", "", ufile("Oregon", "wagerpt"), {"OR-"}}},
        {40, {"UIWAGE.TXT", "", ufile("Rhode Island", "UIWAGE.TXT"), {"RI-"}}},
        {41, {"UIWAGE.txt", "UIWage.txt", "South Carolina UIWAGE.txt file is complete", {"SC-"}}},
        {43, {"UIWAGE.txt", "UIWage.txt", "Tennessee UIWAGE.txt file is complete", {"TN-"}}},
        {46, {"UIWAGE.TXT", "", ufile("Virginia", "UIWAGE.TXT"), {"VA-"}}},
        {50, {"QTRWAGES.ES", "", ufile("West Virginia", "QTRWAGES.ES"), {"WV-"}}},
    };
    // Names made of outside values.
    {
        std::string co = SafeFileNamePart(in.employerLegalName) + "0" + q + yyyy + ".wdf";
        records[6] = {co, "", "Colorado " + co + " is complete", {"CO-"}};
        std::string fl = "UCT6" + yy + "0" + q + ".txt";
        records[10] = {fl, "", "Florida " + fl + " is complete", {"FL-"}};
        std::string ga = SafeFileNamePart(RemoveChar(param(in, "GDOL Account No."), U'-'));
        records[11] = {"W" + ga + ".WGS", "", "Georgia W" + ga + ".WGS file is complete", {"GA-S", "GA-N"}};
        std::string nj = SafeFileNamePart(param(in, "Magnetic Authorization No."));
        records[32] = {"WR" + nj + ".txt", "", "New Jersey WR" + nj + ".txt file is complete", {"NJ-"}};
        std::string pa = SafeFileNamePart(param(in, "Account No."));
        records[39] = {"FILEUPLOAD_UC2-2A_" + pa + ".CSV",
                       "",
                       "Pennsylvania FILEUPLOAD_UC2-2A_" + pa + ".CSV file is complete",
                       {"PA-CSV-"}};
        // GetAccountQtrName.
        std::string ut = SafeFileNamePart(param(in, "Account No.")) + "." + q + yy;
        records[45] = {ut, "", "Utah " + ut + " file is complete", {"UT-"}};
    }

    struct Other {
        FilingFileKind kind;
        std::string name;
        std::string hintName;
        std::string completion;
    };
    const std::map<int, Other> others = {
        {4, {FilingFileKind::ArizonaLines, "UITAX.TXT", "UITAX.txt", "Arizona UITAX.txt file is complete"}},
        {5, {FilingFileKind::CaliforniaLines, "UIWAGE.CSV", "UIWAGE.csv", "California UIWAGE.csv file is complete"}},
        {15, {FilingFileKind::IllinoisLines, "ILUIMonthlyWage.csv", "", ufile("Illinois", "ILUIMonthlyWage.csv")}},
        {17, {FilingFileKind::Icesa, "UIWAGE.TXT", "", "Kansas UIWAGE.TXT file is complete (NASWA format)"}},
        {20, {FilingFileKind::Icesa, "QTRWAGE.TXT", "", ufile("Massachusetts", "QTRWAGE.TXT")}},
        {25, {FilingFileKind::Efw2, "WAGE.DAT", "", ufile("Missouri", "WAGE.DAT")}},
        {26, {FilingFileKind::Efw2, "UIWAGE.TXT", "", ufile("Mississippi", "UIWAGE.TXT")}},
        {31, {FilingFileKind::Efw2, "UIWAGE.TXT", "", ufile("New Hampshire", "UIWAGE.TXT")}},
        {13, {FilingFileKind::IowaExport, "UIWage.csv", "", "The UIWage.csv file has been created"}},
    };
    static const std::set<int> generic = {1, 8, 9, 12, 22, 27, 29, 30, 42, 47, 48, 49, 51, 52};

    if (auto r = records.find(in.report); r != records.end()) {
        p.kind = FilingFileKind::Records;
        p.fileName = r->second.name;
        p.completion = r->second.completion;
        p.acceptedLayouts = r->second.layouts;
        p.lastLineOpen = in.report == 10;
        named(r->second.hintName.empty() ? r->second.name : r->second.hintName);
    } else if (auto o = others.find(in.report); o != others.end()) {
        p.kind = o->second.kind;
        p.fileName = o->second.name;
        p.completion = o->second.completion;
        named(o->second.hintName.empty() ? o->second.name : o->second.hintName);
    } else if (generic.count(in.report)) {
        p.kind = FilingFileKind::GenericExport;
        p.fileName = "UIWage.csv";
        p.completion = "The UIWage.csv file has been created";
        named("UIWage.csv");
    } else if (in.report == 44) {
        p.kind = FilingFileKind::Icesa;
        p.fileName = "TWCWAGES.ice";
        p.pathHoldsFileName = true;
        p.hint = std::string("The file name will default to TWCWAGES.ice") + kHintTail;
        p.completion = "Texas file is complete";
    } else if (in.report == 1099 && years::YearOf(param(in, "Tax Year")).value_or(0) >= years::FirstIrisYear()) {
        // From 2026 IRIS: the A2A XML at the path, the portal's CSV files beside it.
        const std::string type = param(in, "1099 Report Type");
        const std::string form = type == "A" ? "1099MISC" : type == "6" ? "1099INT" : "1099NEC";
        p.kind = FilingFileKind::Iris;
        p.fileName = "IRIS-" + form + "-" + SafeFileNamePart(param(in, "Tax Year")) + ".xml";
        p.pathHoldsFileName = true;
        p.hint = "The IRIS transmission will default to " + p.fileName +
                 "; its Taxpayer Portal CSV files are written beside it (" +
                 p.fileName.substr(0, p.fileName.size() - 4) + "-portal-1.csv, ...)";
        p.completion = "The IRIS files are complete";
    } else if (in.report == 1099) {
        p.kind = FilingFileKind::Records;
        p.fileName = "IRSTax.txt";
        p.pathHoldsFileName = true;
        p.hint = std::string("The file name will default to IRSTax.txt") + kHintTail;
        p.completion =
            std::string("IRSTax.txt file is complete. Go to ") + kIrsFireSite + " to upload the file to the IRS.";
        p.acceptedLayouts = {"T-1099", "A-1099", "B-1099", "C-1099", "K-1099", "F-1099"};
    } else if (in.report == 100) {
        p.w2File = param(in, "W2 File");
        p.pathHoldsFileName = true;
        p.statesVisible = true;
        p.statesChecked = p.w2File != "Social Security";
        p.emphasis = true;
        p.completion = std::string("W2 file is complete! Check file with latest version of AccuWage. Go to ") +
                       kSsaEmployerSite + " and log into your BSO account for additional information.";
        p.fileName = "W2REPORT.txt";
        p.hint = std::string("The file name will default to W2REPORT.txt") + kHintTail;
        if (p.w2File == "PA" || p.w2File == "MD" || p.w2File == "LA") {
            p.kind = FilingFileKind::Records;
            p.acceptedLayouts = {p.w2File == "PA" ? "PA-R" : p.w2File == "MD" ? "MD-R" : "LA-W2-"};
        } else if (p.w2File == "GA") {
            p.kind = FilingFileKind::GeorgiaW2Lines;
            p.fileName = "W2REPORT.csv";
            p.hint = std::string("The file name will default to W2REPORT.csv") + kHintTail;
        } else {
            p.kind = FilingFileKind::Efw2;
            p.alabamaW2 = p.w2File == "AL";
            if (p.w2File == "IA") {
                p.fileName =
                    "IAW2-" + SafeFileNamePart(param(in, "Business eFile Number (BEN)")) + "-" + in.timeStamp + ".txt";
                p.hint = "The file name will default to " + p.fileName + kHintTail;
            } else if (p.w2File == "OK") {
                p.fileName = "W2_001_" + SafeFileNamePart(param(in, "Tax Year")) + "_" +
                             SafeFileNamePart(in.employerFedId) + ".txt";
                p.hint = "The file name will default to " + p.fileName + kHintTail;
            }
        }
    } else {
        p.kind = FilingFileKind::None;
        p.hint = "This report has no electronic file.";
    }

    // The path field holds the whole file name for every report, so that
    // the file can be renamed and the field reads the same everywhere. The
    // name keeps the proposed extension; Utah's name ends with the quarter
    // and the year, which is no extension.
    if (!p.fileName.empty()) {
        p.pathHoldsFileName = true;
        p.path = defaultFolder / p.fileName;
        p.browseName = p.fileName;
        if (in.report != 45) p.requiredExtension = std::filesystem::path(p.fileName).extension().string();
    }
    const std::string marker = kHintTail;
    if (p.hint.size() > marker.size() && p.hint.compare(p.hint.size() - marker.size(), marker.size(), marker) == 0)
        p.hint = p.hint.substr(0, p.hint.size() - marker.size()) + hintTail(p.requiredExtension);
    return p;
}

std::filesystem::path FilingFolder(const BuildFileInputs& in) {
    auto joined = [](std::initializer_list<std::string> parts) {
        std::string out;
        for (const std::string& part : parts)
            if (const std::string t = Trim(part); !t.empty()) out += (out.empty() ? "" : " ") + t;
        return out;
    };
    std::string employer = joined({in.employerLegalName, in.employerFedId});
    if (employer.empty()) employer = "Employer";
    std::string period;
    if (in.report == 100) {
        const std::string w2File = Trim(param(in, "W2 File"));
        period = joined({param(in, "Tax Year"), "W-2", w2File == "Social Security" ? std::string() : w2File});
    } else if (in.report == 1099) {
        period = joined({param(in, "Tax Year"), "1099"});
    } else {
        static const char* const kQuarters[] = {"", "1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"};
        period = joined({in.year, in.quarter >= 1 && in.quarter <= 4 ? kQuarters[in.quarter] : "", in.reportName});
    }
    if (period.empty()) period = "Report " + std::to_string(in.report);
    return std::filesystem::path(SafeFileNamePart(employer)) / SafeFileNamePart(period);
}

std::filesystem::path BrowsedPath(const FileProposal& p, const std::filesystem::path& folder) {
    return p.pathHoldsFileName ? folder / p.browseName : folder;
}

std::filesystem::path TargetFile(const FileProposal& p, const std::filesystem::path& pathField) {
    std::error_code ec;
    // A folder typed in the field gets the proposed name.
    if (!p.pathHoldsFileName || std::filesystem::is_directory(pathField, ec)) return pathField / p.fileName;
    std::filesystem::path target = pathField;
    if (!p.requiredExtension.empty() && !target.has_extension() && target.has_filename()) target += p.requiredExtension;
    return target;
}

std::string FileNameProblem(const FileProposal& p, const std::filesystem::path& target) {
    if (p.requiredExtension.empty() || sameExtension(target.extension().string(), p.requiredExtension)) return {};
    return "The file name " + target.filename().string() + " must end with " + p.requiredExtension +
           ", the extension of a " + p.fileName + " file.";
}

// ---- The bytes of the file ----------------------------------------------------

void FilingText::line(std::string_view utf8, std::string_view what) {
    bytes_ += shell::encodeWindows1252(utf8, what);
    bytes_ += "\r\n";
}

void FilingText::text(std::string_view utf8, std::string_view what) { bytes_ += shell::encodeWindows1252(utf8, what); }

void FilingText::record(std::string_view layout, std::string_view utf8, std::string who, bool lineEnd) {
    const std::size_t offset = bytes_.size();
    try {
        bytes_ += shell::encodeWindows1252(utf8, layout);
    } catch (const shell::EncodeError&) {
        bytes_ += utf8;
    }
    records_.push_back(Kept{std::string(layout), offset, bytes_.size() - offset, std::move(who)});
    if (lineEnd) bytes_ += "\r\n";
}

std::vector<FileRecordView> FilingText::records() const {
    std::vector<FileRecordView> out;
    out.reserve(records_.size());
    const std::string_view bytes(bytes_);
    for (const auto& r : records_) out.push_back({r.layout, bytes.substr(r.offset, r.size), r.who});
    return out;
}

void FilingText::reserve(std::size_t records, std::size_t lineBytes) {
    records_.reserve(records_.size() + records);
    bytes_.reserve(bytes_.size() + records * (lineBytes + 2));
}

std::map<FilingFileKind, FileAssembler>& FilingFileAssemblers() {
    static std::map<FilingFileKind, FileAssembler> m;
    return m;
}

void WriteRecordFile(db::Database& db, FilingText& out, const std::vector<std::string>& acceptedLayouts,
                     bool lastLineOpen) {
    db::Query q(db);
    if (!acceptedLayouts.empty()) {
        q.setSql("SELECT DISTINCT FileName FROM wrkFileOut ORDER BY FileName").open();
        for (const auto& r : q.rows()) {
            std::string name = r.at(0).asString();
            bool ok = false;
            for (const auto& prefix : acceptedLayouts) ok = ok || name.rfind(prefix, 0) == 0;
            if (!ok)
                throw BuildFileError(
                    "The records waiting to be written were built for another report (record layout \"" + name +
                    "\"). Process and Export this report again.");
        }
    }
    q.setSql("SELECT SeqNo, FileName, Record, EmpKey FROM wrkFileOut ORDER BY SeqNo").open();
    if (q.isEmpty()) throw BuildFileError("There are no records to write. Process and Export this report again.");
    const auto& rows = q.rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const std::string layout = r.at(1).asString();
        const std::string key = r.at(3).isNull() ? std::string() : r.at(3).asString();
        std::string who = key.empty() || key == "0" ? std::string() : "employee " + key;
        std::string line = RecordToFileLine(r.at(2).asString(), "N");
        const bool last = i + 1 == rows.size();
        if (lastLineOpen && last) {
            std::string closed;
            for (char c : line)
                if (c != '\r' && c != '\n') closed += c;
            out.record(layout, closed, who, false);
            continue;
        }
        // A record holding line ends is several lines, each checked as one.
        std::size_t start = 0;
        while (true) {
            std::size_t end = line.find("\r\n", start);
            out.record(layout,
                       std::string_view(line).substr(start, end == std::string::npos ? std::string::npos : end - start),
                       who);
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
}

std::string JoinAlabamaW2Records(const std::string& fileBytes) {
    std::string joined;
    size_t pos = 0;
    while (pos < fileBytes.size()) {
        size_t end = fileBytes.find('\n', pos);
        std::string line = fileBytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("RS", 0) == 0) joined += RecordToFileLine(line, "Y");
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return joined;
}

namespace {

// Filing files hold Social Security numbers: readable by the user alone.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    try {
        shell::writePrivateFile(file, bytes);
    } catch (const shell::ShellError& e) {
        throw BuildFileError(e.what());
    }
}

const FileAssembler& assemblerFor(FilingFileKind kind, const char* what) {
    auto& m = FilingFileAssemblers();
    auto it = m.find(kind);
    if (it == m.end() || !it->second) throw BuildFileError(std::string("The ") + what + " is not part of this build.");
    return it->second;
}

}  // namespace

BuildFileResult BuildFilingFile(db::Database& db, const BuildFileInputs& in, const FileProposal& p,
                                const std::filesystem::path& pathField, bool includeStateRecords,
                                const std::function<void(const std::string&)>& progress) {
    BuildFileResult result;
    try {
        if (pathField.empty()) throw BuildFileError("Enter the path and name of the file.");
        result.file = TargetFile(p, pathField);
        if (const std::string problem = FileNameProblem(p, result.file); !problem.empty())
            throw BuildFileError(problem);
        // The proposed folder of the employer and period is made when the
        // file goes there; a folder typed or browsed must exist.
        if (std::error_code ec; !p.folder.empty() && result.file.parent_path() == p.folder &&
                                !std::filesystem::is_directory(p.folder, ec)) {
            try {
                shell::makePrivateFolders(p.folder);
            } catch (const shell::ShellError& e) {
                throw BuildFileError(e.what());
            }
        }
        const bool withStates = p.statesVisible ? includeStateRecords : true;
        FileAssemblyContext ctx{
            db, in, p, withStates, result.file, nullptr, progress ? progress : [](const std::string&) {}};
        AssemblyOutcome outcome;
        if (p.kind == FilingFileKind::GenericExport || p.kind == FilingFileKind::IowaExport ||
            p.kind == FilingFileKind::Iris) {
            // These exports write their files themselves.
            outcome = assemblerFor(p.kind,
                                   p.kind == FilingFileKind::Iris ? "IRIS file writer" : "comma-separated export")(ctx);
            if (!outcome.fileWritten) {
                result.nothingToWrite = true;
                result.message = outcome.message.empty() ? "No records found, file NOT created" : outcome.message;
                return result;
            }
        } else {
            FilingText text;
            ctx.text = &text;
            switch (p.kind) {
                case FilingFileKind::Records:
                    ctx.format = RecordFileFormat(in.report);
                    WriteRecordFile(db, text, p.acceptedLayouts, p.lastLineOpen);
                    break;
                case FilingFileKind::Efw2:
                    if (!in.useEFW2Format)
                        throw BuildFileError("There are no EFW2 records for this report. Process and Export it again.");
                    outcome = assemblerFor(p.kind, "EFW2 file")(ctx);
                    break;
                case FilingFileKind::Icesa:
                    if (!in.useICESAFormat)
                        throw BuildFileError(
                            "There are no ICESA records for this report. Process and Export it again.");
                    outcome = assemblerFor(p.kind, "ICESA file")(ctx);
                    break;
                case FilingFileKind::ArizonaLines:
                case FilingFileKind::CaliforniaLines:
                case FilingFileKind::IllinoisLines:
                case FilingFileKind::GeorgiaW2Lines:
                    outcome = assemblerFor(p.kind, "comma-separated filing file")(ctx);
                    break;
                default:
                    throw BuildFileError("This report has no electronic file.");
            }
            if (!outcome.fileWritten) {
                result.nothingToWrite = true;
                result.message = outcome.message.empty() ? "No records found, file NOT created" : outcome.message;
                return result;
            }
            // Nothing reaches the disk before every record matched its layout.
            CheckFilingRecordViews(text.records(), ctx.format ? *ctx.format : CommaFileFormat());
            if (p.alabamaW2) text.bytes() = JoinAlabamaW2Records(text.bytes());
            writeBytes(result.file, text.bytes());
        }
        result.ok = true;
        result.emphasis = p.emphasis;
        if (!outcome.message.empty()) result.message = outcome.message;
        else if (p.statesVisible && includeStateRecords) result.message = "File Complete";
        else result.message = p.completion;
    } catch (const std::exception& e) {
        result.ok = false;
        result.message = e.what();
    }
    return result;
}

}  // namespace taxloom
