#include "mainwindow/Road1099.h"

#include <exception>
#include <string>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"
#include "mainwindow/LoadedYear.h"
#include "reports/file/Withholding1099.h"
#include "reports/fire/Fire1099.h"
#include "reports/iris/Iris1099.h"

namespace taxloom {

namespace {

void showRecords(Board& b, const Built1099& built) {
    if (built.records == Built1099::Records::Built) {
        b.btnPrint.enabled = true;
        b.btnExport.enabled = true;
        b.showTotals(built.totals);
    } else if (built.records == Built1099::Records::Gone) {
        b.btnPrint.enabled = false;
        b.btnExport.enabled = false;
    }
}

// After a Process: what it built, or nothing to print or export and
// Process available for another try.
bool showProcessed(Board& b, const Built1099& built) {
    if (built.ok) {
        showRecords(b, built);
        return true;
    }
    b.btnPrint.enabled = false;
    b.btnExport.enabled = false;
    b.btnProcess.enabled = true;
    b.showTotals("");
    return false;
}

}  // namespace

bool Build1099FireFile(Board& b, bool forFiling) {
    const Built1099 built = Build1099FireRecords(b, forFiling);
    if (!forFiling) return showProcessed(b, built);
    showRecords(b, built);
    return built.ok;
}

bool Process1099Iris(Board& b) { return showProcessed(b, Process1099IrisReturns(b)); }

bool Export1099(Board& b) {
    const Built1099 built = Export1099Records(b);
    showRecords(b, built);
    return built.ok;
}

void Install1099Road(Board& board) {
    RegisterIrisFileAssembler();
    board.hooks.Build1099FireFile = [](Board& b) {
        // Payments of one year filed as another's would be a wrong return
        // under every payee's name.
        const std::string loaded = YearOfLoadedData(b), taxYear = Trim(b.GetParamValue("Tax Year"));
        if (!loaded.empty() && !taxYear.empty() && loaded != taxYear &&
            !b.ui.ask("The 1099 data loaded is of " + loaded + ", and the \"Tax Year\" is " + taxYear +
                          ". Build the 1099s of " + taxYear + " from the payments of " + loaded +
                          "? Yes builds them; No stops, so that you can correct the \"Tax Year\".",
                      DefaultAnswer::No)) {
            b.ShowStatus("No 1099 data was processed");
            return false;
        }
        // A payee's one withholding with payments on two forms goes on the
        // return the clerk names, before either file is built.
        try {
            AskWithholdingPlaces(b);
        } catch (const std::exception& e) {
            b.ShowStatus("There was an error building the 1099 data");
            b.ui.showMessage(MessageKind::Error, std::string("There was an error building the 1099 data: ") + e.what());
            return false;
        }
        if (Is1099IrisYear(b)) return Process1099Iris(b);
        // FIRE: the payees under the year's threshold, asked about as for IRIS.
        b.File1099UnderThreshold = true;
        const std::string type = b.GetParamValue("1099 Report Type"), state = b.GetParamValue("1099 File");
        const auto year = years::YearOf(b.GetParamValue("Tax Year"));
        if (year && (type == "NE" || type == "A" || type == "6")) {
            const years::Form1099 form = type == "NE"  ? years::Form1099::Nec
                                         : type == "A" ? years::Form1099::Misc
                                                       : years::Form1099::Int;
            try {
                b.File1099UnderThreshold = AskFilingUnderThreshold(
                    b, PayeesUnderThreshold(b.dbMain, form, *year, state == "IRS" ? std::string() : state), form,
                    *year);
            } catch (const std::exception&) {
                // The builder reports what is wrong with the data.
            }
        }
        return Build1099FireFile(b);
    };
    board.hooks.Export1099File = [](Board& b) { return Export1099(b); };
}

}  // namespace taxloom
