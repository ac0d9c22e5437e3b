// import: one run of the Load QuickBooks window's logic, with the company
// data file as the running QuickBooks, or (--web-connector) QuickBooks on
// another computer through the Web Connector: the service listens on
// HOST:PORT (port 0: any free one), prints "web connector: listening on
// URL" on standard output and serves one session. The log goes to standard
// error as the window would show it; the rows loaded, and the lines with
// which the log says what was loaded, are printed on standard output.
// A completed run moves the lists it read to the trash (under --home), as
// the program does: pass copies of files you want to keep.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iostream>

#include "Scenario.h"
#include "import/LoadQuickBooks.h"
#include "platform/db/Query.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "platform/qbwc/Credentials.h"
#include "platform/qbwc/Settings.h"
#include "platform/qbwc/WebConnectorProcessor.h"

namespace {

using namespace taxloom;

// The password, the first line of its file (a line end is not part of it).
std::string readPassword(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the password file " + file.string());
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw scenario::UsageError("the password file " + file.string() + " is empty");
    return line;
}

// The Web Connector's road: a processor of its own for this one run.
std::shared_ptr<qbwc::WebConnectorProcessor> webConnector(scenario::Scenario& s, const scenario::Args& args) {
    const std::string where = args.require("--web-connector");
    auto colon = where.rfind(':');
    if (colon == std::string::npos || colon == 0) throw scenario::UsageError("--web-connector needs HOST:PORT");
    qbwc::WebConnectorSettings settings;
    settings.address = where.substr(0, colon);
    if (settings.address.size() > 2 && settings.address.front() == '[' && settings.address.back() == ']')
        settings.address = settings.address.substr(1, settings.address.size() - 2);
    try {
        settings.port = std::stoi(where.substr(colon + 1));
    } catch (const std::exception&) {
        throw scenario::UsageError("--web-connector needs HOST:PORT");
    }
    settings.userName = args.require("--user");
    settings.passwordHash = qbwc::HashPassword(readPassword(args.require("--password-file")));
    settings.plainHttp = args.flag("--plain-http");
    auto cert = args.get("--cert");
    auto key = args.get("--key");
    if (cert.has_value() != key.has_value()) throw scenario::UsageError("--cert and --key go together");
    if (cert) settings.certFile = *cert, settings.keyFile = *key;
    if (auto idle = args.get("--idle")) settings.idleSeconds = std::stoi(*idle);
    if (std::string p = settings.problem(); !p.empty()) throw scenario::UsageError(p);

    qbwc::WebConnectorOptions o;
    o.service = settings.serviceConfig(s.board.folders.DataDir);
    o.idle = [] { return true; };
    o.listening = [](const std::string& url) { std::cout << "web connector: listening on " << url << std::endl; };
    o.log = [](const std::string& line) { std::cerr << line << "\n"; };
    if (auto wait = args.get("--wait")) o.connectTimeout = std::chrono::seconds(std::stoi(*wait));
    return std::make_shared<qbwc::WebConnectorProcessor>(o);
}

int runImport(scenario::Scenario& s, const scenario::Args& args) {
    std::shared_ptr<qbwc::WebConnectorProcessor> wc;
    std::unique_ptr<qbfc::ScopedRequestProcessor> scoped;
    if (args.get("--web-connector")) {
        wc = webConnector(s, args);
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(wc);
    } else {
        auto company = std::filesystem::absolute(args.require("--company"));
        ::setenv(qbfc::CompanyFileProcessor::kEnvironmentVariable, company.c_str(), 1);
    }
    s.board.txtLateYr.text = args.require("--year");

    import::LoadQBOptions o;
    o.loadPayroll = !args.flag("--no-payroll");
    o.largeFile = args.get("--large").has_value();
    o.hoursWorked = args.flag("--hours");
    o.load1099 = args.get("--summary1099").has_value();
    o.multipleFiles = args.flag("--multiple");
    o.itemListPath = args.get("--items").value_or("");
    o.payDetailPath = args.get("--large").value_or("");
    o.summary1099Path = args.get("--summary1099").value_or("");
    if (o.hoursWorked && !o.largeFile) throw scenario::UsageError("--hours needs --large");

    import::LoadQBSink sink;
    sink.log = [](const std::string& line) { std::cerr << line << "\n"; };
    auto result = import::LoadQuickBooksData(s.board, o, sink);
    if (wc && result.completed()) {
        if (auto save = args.get("--save")) {
            wc->saveResponses(*save);
            std::cerr << "The responses of the session were saved as " << *save << "\n";
        }
    }

    for (const char* table : {"Company", "Employee", "QBPayroll", "wrkQBPI", "Vendor", "Misc1099"})
        std::cout << table << ": " << db::scalar(s.board.dbMain, std::string("SELECT count(*) FROM ") + table).asInt()
                  << "\n";
    std::cout << "States:";
    for (const auto& item : s.board.lvUnemploy.items) std::cout << " " << item.caption << ";";
    std::cout << "\n";
    // What the window's log says was loaded.
    for (const auto& line : result.loaded) std::cout << line << "\n";
    return result.completed() ? 0 : 1;
}

}  // namespace

TAXLOOM_SCENARIO_COMMAND("import",
                         "--company FILE --year YYYY [--items FILE] [--large DIR [--hours]] [--summary1099 FILE] "
                         "[--no-payroll] [--multiple]\n"
                         "  import --web-connector HOST:PORT --user NAME --password-file FILE --year YYYY [--cert FILE "
                         "--key FILE] [--plain-http] [--wait SECONDS] [--idle SECONDS] [--save FILE] [the options "
                         "above]\n      (a run of the Load QuickBooks window; log on stderr; with --web-connector it "
                         "prints\n      \"web connector: listening on URL\" and serves one Web Connector session)",
                         runImport);
