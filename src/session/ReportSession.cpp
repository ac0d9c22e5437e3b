#include "session/ReportSession.h"

#include "datastore/Values.h"

namespace taxloom {

ReportSession::ReportSession(UserInterface& userInterface)
    : ui(userInterface),
      dbMain(*new db::Database),
      qEdit(dbMain),
      qData(dbMain),
      qFile(dbMain),
      qOut(dbMain),
      qReport(dbMain),
      ownedDb_(&dbMain) {}

ReportSession::ReportSession(UserInterface& userInterface, db::Database& database)
    : ui(userInterface), dbMain(database), qEdit(dbMain), qData(dbMain), qFile(dbMain), qOut(dbMain), qReport(dbMain) {}

ReportSession::~ReportSession() = default;

void ReportSession::ShowStatus(const std::string& text) { ui.showStatus(text); }

void ReportSession::LoadCompanyInfo() {
    db::Query q(dbMain);
    q.setSql(R"(SELECT sCompanyName, sLegalName, sLegalAddr1, sLegalAddr2, sLegalCity, sLegalState,
       sLegalZip, sFederalNum, StateTaxId, sPhone, SSN
FROM Company)");
    q.open();
    auto field = [](const db::Row& r, const char* name) {
        std::string t = Trim(r[name].asString());
        return t.empty() ? std::string(" ") : t;
    };
    for (const auto& r : q.rows()) {
        EmployerValues& e = employer;
        e.EmployerTradeName = field(r, "sCompanyName");
        e.EmployerLegalName = field(r, "sLegalName");
        e.EmployerAddr1 = field(r, "sLegalAddr1");
        e.EmployerAddr2 = field(r, "sLegalAddr2");
        e.EmployerCity = field(r, "sLegalCity");
        e.EmployerState = field(r, "sLegalState");
        e.EmployerZip = field(r, "sLegalZip");
        e.EmployerCityStateZip = e.EmployerCity + ", " + e.EmployerState + " " + e.EmployerZip;
        e.EmployerFedId = field(r, "sFederalNum");
        if (e.EmployerFedId == " ") e.EmployerFedId = field(r, "SSN");
        e.EmployerStateTaxId = field(r, "StateTaxId");
        e.EmployerPhone = field(r, "sPhone");
    }
    q.close();
}

}  // namespace taxloom
