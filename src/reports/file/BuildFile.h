#pragma once
// The filing file on disk: which kind of file each report writes, its
// proposed folder and name, the naming hint and completion message of the
// "Build File" window, and the writing of the file as Windows-1252 text with
// CR LF line ends. The window (TfrmBuildW2) only shows this and calls it.
//
// The record file (the records of wrkFileOut in SeqNo order) is written
// here. The EFW2 and ICESA assemblies, the comma-separated lines of Arizona,
// California, Illinois and the Georgia W-2, and the generic and Iowa exports
// are plugged in by their own modules through FilingFileAssemblers(); a kind
// without an assembler refuses to build and says so.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "reports/file/LayoutCheck.h"

namespace taxloom {

enum class FilingFileKind {
    Records,          // the records of wrkFileOut
    Efw2,             // the MMREF- record tables
    Icesa,            // the ICESA- record tables
    ArizonaLines,     // report 4
    CaliforniaLines,  // report 5
    IllinoisLines,    // report 15
    GenericExport,    // the generic UIWage.csv export
    IowaExport,       // report 13
    GeorgiaW2Lines,   // the W-2 with "W2 File" "GA"
    Iris,             // the 1099 from tax year 2026: the IRIS XML and its CSV files
    None,             // a report that has no file
};

// What the window reads from the main window when it opens
// (BuildFileInputsFromBoard, mainwindow/BuildFileOfBoard.h).
struct BuildFileInputs {
    int report = 0;          // CurrentReport
    int quarter = 0;         // 1..4; 0 when none is chosen
    std::string year;        // the year as typed
    std::string reportName;  // CurrentStateName of a state report
    std::string employerLegalName, employerFedId;
    bool useEFW2Format = false;
    bool useICESAFormat = false;
    std::string timeStamp;                               // TimeStampText when the window opened (Iowa W-2 name)
    std::function<std::string(std::string_view)> param;  // GetParamValue
};

// What the window shows when it opens, and what it writes.
struct FileProposal {
    FilingFileKind kind = FilingFileKind::None;
    std::string fileName;            // the proposed name (outside parts made safe)
    bool pathHoldsFileName = false;  // the path field is the whole file name (every report with a file)
    std::string pathLabel;           // "Path and File Name:"
    std::string requiredExtension;   // ".TXT": the name must end with it (any case); "" for no rule
    std::filesystem::path path;      // the path field at opening
    // The folder of the employer and period that the window proposes
    // (`baseFolder` / FilingFolder), made when the file is written there;
    // empty when the proposal is in a folder given as it is.
    std::filesystem::path folder, baseFolder;
    std::string browseName;      // name joined to a browsed folder when the path holds a file name
    std::string hint;            // lblMsg at opening
    std::string completion;      // lblMsg after a successful build
    bool statesVisible = false;  // chkStates shown (W-2 only)
    bool statesChecked = false;
    bool emphasis = false;                     // the W-2 completion is bold and red
    bool lastLineOpen = false;                 // Florida: no line break after the last record
    bool alabamaW2 = false;                    // the W-2 for "AL": its RS lines joined, no line breaks
    std::string w2File;                        // "W2 File" of the W-2
    std::vector<std::string> acceptedLayouts;  // layout-name prefixes of a record file
};

// `defaultFolder` stands where the proposal puts the file at first (the
// drive "C:" of the desktop this came from); the window gives it the
// folder of the employer and period (FilingFolder).
FileProposal ProposeFilingFile(const BuildFileInputs& in, const std::filesystem::path& defaultFolder);

// "Harbor Co 12-3456789/2021 2nd Qtr New York": the employer's folder and
// in it the folder of the report's year and period ("2021 W-2", "2021
// 1099"), each made a safe name.
std::filesystem::path FilingFolder(const BuildFileInputs& in);

// The path field after "Browse" chose `folder`.
std::filesystem::path BrowsedPath(const FileProposal& p, const std::filesystem::path& folder);
// The file that "Build" writes for the path field's text: a folder gets
// the proposed name, a name without an extension the required one.
std::filesystem::path TargetFile(const FileProposal& p, const std::filesystem::path& pathField);
// Why "Build" refuses the target's name (another extension than the one
// required), or "".
std::string FileNameProblem(const FileProposal& p, const std::filesystem::path& target);

// A part of a file name taken from outside values (an account number, the
// employer's name): every path separator, drive colon, control character and
// character that Windows refuses in names becomes "_", and so does a run of
// dots ("..") or a leading dot; blanks at the ends go. Ordinary values
// ("1234567", "Acme Tool & Die, Inc.") keep their text; an empty result is "_".
std::string SafeFileNamePart(std::string_view text);

// The bytes of a filing file: UTF-8 text in, Windows-1252 out. A character
// that Windows-1252 lacks throws shell::EncodeError naming `what`.
// `record` also keeps the line with its layout for the check that runs
// before the file is written (CheckFilingRecords); a line it cannot encode
// is kept as it came, so that the check names its line, field and employee.
// The lines are kept once, in the file's bytes: `records` views them there.
class FilingText {
public:
    void line(std::string_view utf8, std::string_view what);  // ends with CR LF
    void text(std::string_view utf8, std::string_view what);  // no line end
    void record(std::string_view layout, std::string_view utf8, std::string who, bool lineEnd = true);
    // Room for `records` more records of about `lineBytes` bytes each: a
    // writer that knows how many lines are coming spares the text its
    // copies as it grows.
    void reserve(std::size_t records, std::size_t lineBytes);
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }
    // The records so far, as views of their text in bytes(); valid until
    // the text changes.
    std::vector<FileRecordView> records() const;

private:
    struct Kept {
        std::string layout;
        std::size_t offset, size;
        std::string who;
    };
    std::string bytes_;
    std::vector<Kept> records_;
};

// Where an assembler is told what to write.
struct FileAssemblyContext {
    db::Database& db;
    const BuildFileInputs& inputs;
    const FileProposal& proposal;
    bool includeStateRecords;    // chkStates for the W-2; always for the others
    std::filesystem::path file;  // the target file
    FilingText* text;            // where to write; null for the exports that write the file themselves
    std::function<void(const std::string&)> progress;  // "Adding RA data..." and the like
    // The format the records of `text` are checked against before the file
    // is written; an assembler sets it (the record file's is set already).
    std::optional<FileFormat> format = std::nullopt;
};
struct AssemblyOutcome {
    bool fileWritten = true;  // false: nothing to write ("No records found, file NOT created")
    std::string message;      // replaces the completion message when not empty
};
using FileAssembler = std::function<AssemblyOutcome(FileAssemblyContext&)>;
// The assemblers of the kinds built elsewhere; modules register theirs here.
std::map<FilingFileKind, FileAssembler>& FilingFileAssemblers();

// A build that could not be done (the records belong to another report,
// nothing to write, no assembler, a file that cannot be written).
class BuildFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BuildFileResult {
    bool ok = false;
    std::string message;  // the completion message, or what went wrong
    std::filesystem::path file;
    bool emphasis = false;
    bool nothingToWrite = false;  // an export that found no rows: no file, no error
};

// "Build": writes the file for the path field's text, after its records
// passed CheckFilingRecords (a violation is the result's message and
// nothing is written). Never throws.
BuildFileResult BuildFilingFile(db::Database& db, const BuildFileInputs& in, const FileProposal& p,
                                const std::filesystem::path& pathField, bool includeStateRecords,
                                const std::function<void(const std::string&)>& progress = {});

// The text of the record file of wrkFileOut: every record in SeqNo order
// through RecordToFileLine "N" (a record holding CR LF pairs gives several
// lines), each followed by CR LF; with `lastLineOpen` the last record loses
// every CR and LF and gets no line end. Throws BuildFileError when a record
// was built by a layout outside `acceptedLayouts` (an empty list accepts
// all) or when there is no record; shell::EncodeError for a character
// Windows-1252 lacks.
void WriteRecordFile(db::Database& db, FilingText& out, const std::vector<std::string>& acceptedLayouts,
                     bool lastLineOpen);

// The Alabama W-2 file: its lines that begin with "RS", CR LF removed,
// joined without separators and without a line end.
std::string JoinAlabamaW2Records(const std::string& fileBytes);

}  // namespace taxloom
