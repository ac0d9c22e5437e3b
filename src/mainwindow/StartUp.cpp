#include "mainwindow/StartUp.h"

#include <system_error>

#include "datastore/CreateTables.h"
#include "datastore/Housekeeping.h"
#include "mainwindow/HelpPages.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/Folders.h"
#include "platform/shell/PrivateFile.h"

namespace taxloom {

namespace fs = std::filesystem;

namespace {

// "a/b/" -> "a/b": the folder itself, for moving and testing.
fs::path folderOf(const fs::path& p) { return p.has_filename() ? p : p.parent_path(); }

fs::path withSlash(fs::path p) {
    if (!p.empty() && p.has_filename()) p += "/";
    return p;
}

bool folderExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(folderOf(p), ec);
}

// Creates a folder (and its parents), each one it makes readable by the
// user alone whatever the umask: every folder of the program ends up holding
// Social Security numbers. False when it cannot be made.
bool makeFolder(const fs::path& p) {
    try {
        shell::makePrivateFolders(folderOf(p));
    } catch (const shell::ShellError&) {
        return false;
    }
    return true;
}

std::string creatingProblem(const fs::path& p) {
    return "There was a problem creating " + p.string() + ". Please contact Corvell Software support";
}

struct SubmitterKey {
    const char* key;
    std::string SubmitterValues::*value;
};

constexpr SubmitterKey kSubmitterKeys[] = {
    {"Company", &SubmitterValues::SubmitterCompany}, {"Preparer", &SubmitterValues::SubmitterContact},
    {"Add1", &SubmitterValues::SubmitterAddr1},      {"Add2", &SubmitterValues::SubmitterAddr2},
    {"City", &SubmitterValues::SubmitterCity},       {"State", &SubmitterValues::SubmitterState},
    {"Zip", &SubmitterValues::SubmitterZip},         {"Phone", &SubmitterValues::SubmitterPhone},
    {"EIN", &SubmitterValues::SubmitterEIN},         {"PIN", &SubmitterValues::SubmitterPIN},
    {"TCC", &SubmitterValues::SubmitterTCC},         {"Email", &SubmitterValues::SubmitterEmail},
};

}  // namespace

bool StartUp(Board& b, const StartUpOptions& options) {
    UserInterface& ui = b.ui;
    auto fail = [&](const std::string& text) {
        ui.setBusy(false);
        ui.showMessage(MessageKind::Error, text);
        return false;
    };

    // Version values.
    b.version.AppVersion = "25.1.0." + std::to_string(VersionValues::Build);
    b.version.AppCaption = "Taxloom25";
    b.Caption = b.version.AppCaption;
    b.version.ProgramYear = "2021";
    b.version.MaxQBVersion = 32;

    // Folders.
    Folders& f = b.folders;
    try {
        f.AppPath = withSlash(options.appPath ? *options.appPath : shell::executableDir());
        f.BaseDir = shell::baseDir();
        f.DataDir = f.BaseDir / "Taxloom Data/";
        f.ReportsDir = f.AppPath / "Reports/";
        f.TempDir = shell::tempDir();
        f.ArchiveDir = f.BaseDir / "Taxloom Archive/";
        f.IniPath = f.BaseDir / "Taxloom.ini";
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // The build that last started.
    long long storedBuild = 0;
    try {
        IniFile ini(f.IniPath);
        storedBuild = ini.readInteger("General", "Build", 0);
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // Folders left beside the program by older versions.
    for (const char* old : {"Data", "Archive"}) {
        fs::path p = f.AppPath / old;
        if (folderExists(p) && !DeleteFolder(p))
            return fail(std::string("There was a problem removing the old ") +
                        (std::string(old) == "Data" ? "database" : "archive") +
                        " directory. Please contact Corvell Software support");
    }

    // A database of another build is discarded whole.
    if (folderExists(f.DataDir) && storedBuild != VersionValues::Build) {
        if (!DeleteFolder(folderOf(f.DataDir)))
            return fail("There was a problem updating the database. Please contact Corvell Software support");
    }

    // The data and archive folders.
    if (!makeFolder(f.BaseDir)) return fail(creatingProblem(f.BaseDir));
    if (!makeFolder(f.ArchiveDir)) return fail(creatingProblem(f.ArchiveDir));

    // The database: opened, or created in one transaction. A creation that
    // fails leaves no data folder behind, so the next start tries afresh.
    if (folderExists(f.DataDir)) {
        try {
            b.dbMain.open(folderOf(f.DataDir));
            // A data folder whose database file went missing gets its tables again.
            if (!b.dbMain.tableExists("States")) CreateAllTables(b.dbMain);
            // A database of this build made before a field was added gets it.
            else AddMissingFields(b.dbMain);
        } catch (const std::exception& e) {
            b.dbMain.close();
            return fail(e.what());
        }
    } else {
        if (!makeFolder(f.DataDir)) return fail(creatingProblem(f.DataDir));
        try {
            b.dbMain.open(folderOf(f.DataDir));
            if (options.createTables) options.createTables(b.dbMain);
            else CreateAllTables(b.dbMain);
        } catch (const std::exception& e) {
            b.dbMain.close();
            std::error_code ec;
            fs::remove_all(folderOf(f.DataDir), ec);
            return fail(e.what());
        }
    }

    // The settings file's older name; never replaces an existing file.
    {
        fs::path old = f.BaseDir / "Taxloom15.ini";
        std::error_code ec;
        if (fs::exists(old, ec) && !fs::exists(f.IniPath, ec)) fs::rename(old, f.IniPath, ec);
    }

    // The build, the archive flag, the submitter.
    try {
        IniFile ini(f.IniPath);
        ini.writeInteger("General", "Build", VersionValues::Build);
        b.ArchiveMode = ini.readBool("General", "Archive", false);
        // A restore writes the flag just before it commits the restored
        // tables, which hold no payroll; payroll lines under the flag mean
        // that restore stopped before its commit and the data loaded before
        // it is still there.
        if (b.ArchiveMode && db::scalar(b.dbMain, "SELECT EXISTS (SELECT 1 FROM QBPayroll)").asBool()) {
            bool mode = true;
            SetArchiveFlag(false, f.IniPath, mode);
            b.ArchiveMode = false;
        }
        ui.setBusy(true);
        ui.processEvents();
        for (const auto& k : kSubmitterKeys) b.submitter.*k.value = ini.readString("Data", k.key, "");
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // The states with payroll, the lists and the Load controls.
    try {
        b.LoadStateList('Q');
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    b.ResetMainLists();
    b.mnuBox14.enabled = b.mnuEditCo.enabled = b.mnuExportData.enabled = b.mnuArchive.enabled = true;
    b.DataSource = 1;
    b.grpLoad.text = "QuickBooks Files";
    b.lblName.visible = false;
    b.cboFile.visible = false;
    b.lblQBLoad.visible = true;
    b.lblLateYr.text = "Load Year:";
    b.lblLateYr.visible = true;
    b.txtLateYr.visible = true;
    b.SetDefaultYear(b.txtLateYr);
    // Data loaded before this start keeps its year, whatever today's date.
    try {
        b.ShowLoadedData();
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // A fresh start: nothing processed, nothing typed over.
    b.MonthCountsEdited = b.W2Processed = b.UnempProcessFailed = b.ParamChangeSuspended = false;
    ui.setBusy(false);
    return true;
}

std::string SubmitterInfoMessage() {
    return std::string(
               "The submitter information needs to be filled in: it is written into the filing files. To enter it, "
               "choose Edit, then Submitter, fill in the window and click OK. It is then the default for each "
               "form, and can be changed on the report's own rows. The Submitter EIN, the SSA BSO User ID and the "
               "Email are REQUIRED for the W2 files. The TCC No. (1099) is REQUIRED for the electronic filing of "
               "1099s. If you do not have a BSO User ID, you can apply for one from the Social Security "
               "Administration at ") +
           kSSAEmployerPage +
           ". If you need a TCC (Transmitter Control Code), apply to the IRS with Form 4419, which can be "
           "downloaded from the IRS website at " +
           kIRSWebSite + ".";
}

void FormShow(Board& b) {
    if (!b.submitter.SubmitterCompany.empty()) return;
    b.ui.showMessage(MessageKind::Information, SubmitterInfoMessage());
    b.Options1Click();
}

void FormClose(Board& b) { b.dbMain.close(); }

}  // namespace taxloom
