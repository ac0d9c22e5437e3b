// qwc: writes the Web Connector's application file (.qwc) for the service
// at --url, with the OwnerID and FileID kept in the settings file (made the
// first time). For an https address the service's certificate (made now
// when the settings name none) is copied beside it as "<name>.crt", for the
// QuickBooks computer to trust.
#include <filesystem>
#include <iostream>

#include "Scenario.h"
#include "platform/ini/IniFile.h"
#include "platform/qbwc/QwcFile.h"
#include "platform/qbwc/Settings.h"

namespace {

using namespace taxloom;

int runQwc(scenario::Scenario& s, const scenario::Args& args) {
    const std::string url = args.require("--url");
    const std::filesystem::path out = args.require("--out");
    // Nothing is written, the settings' ids included, for an address refused.
    try {
        qbwc::CheckAppUrl(url);
    } catch (const std::invalid_argument& e) {
        throw scenario::UsageError(e.what());
    }
    IniFile ini(s.board.iniPath());
    auto settings = qbwc::WebConnectorSettings::read(ini);
    if (settings.ensureIds()) {
        ini.writeString(qbwc::kSettingsSection, "OwnerID", settings.ownerId);
        ini.writeString(qbwc::kSettingsSection, "FileID", settings.fileId);
    }
    std::filesystem::path crt;
    try {
        crt = qbwc::WriteConnectorFiles(settings, s.board.folders.DataDir, out, url, args.require("--user"));
    } catch (const std::invalid_argument& e) {
        throw scenario::UsageError(e.what());
    }
    std::cout << "qwc: " << out.string() << "\n";
    if (!crt.empty()) std::cout << "certificate: " << crt.string() << "\n";
    return 0;
}

}  // namespace

TAXLOOM_SCENARIO_COMMAND("qwc",
                         "--url URL --user NAME --out FILE\n"
                         "      (writes the Web Connector's .qwc file, and the service's certificate beside it)",
                         runQwc);
