#pragma once
// A board with the 1099 report of tax year 2026 chosen (FireFixture.h), whose
// Build File window writes the IRIS files into the test's folder, and the
// helpers that read the files back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../fire/FireFixture.h"
#include "mainwindow/BuildFileOfBoard.h"

namespace taxloom::testing {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The rows of a CSV file by column name.
inline std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"' && (quoted || fields.back().empty())) {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        lines.push_back(fields);
    }
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::map<std::string, std::string> r;
        for (std::size_t c = 0; c < lines[0].size() && c < lines[i].size(); ++c) r[lines[0][c]] = lines[i][c];
        rows.push_back(r);
    }
    return rows;
}

inline long long centsOf(const std::string& v) {
    if (v.empty()) return 0;
    const auto dot = v.find('.');
    return std::stoll(v.substr(0, dot)) * 100 + std::stoll(v.substr(dot + 1));
}

class IrisTest : public FireTest {
protected:
    void SetUp() override {
        FireTest::SetUp();
        set("Tax Year", "2026");
        set("IRIS Software ID", "26TLS001");
        set("IRIS Schema Version", "1.0");
        board->hooks.TfrmBuildW2 = [this](Board& b) {
            BuildFileInputs in = BuildFileInputsFromBoard(b);
            proposal = ProposeFilingFile(in, dir);
            result = BuildFilingFile(db, in, proposal, proposal.path, false);
        };
    }

    // Process, then Export as the buttons do; the Build File window writes
    // at its proposed path. True when the files were written.
    bool processAndExport() {
        board->btnProcess.enabled = true;
        board->btnProcessClick();
        if (!board->btnExport.enabled) return false;
        result = {};
        board->btnExportClick();
        return result.ok;
    }

    std::vector<std::filesystem::path> csvFiles() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".csv") out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The sum in cents of a Misc1099 column over the payees with a return.
    long long summaryCents(const std::string& column, const std::string& where) {
        return db::scalar(db, "SELECT ifnull(CAST(round(sum(" + column +
                                  ") * 100) AS INTEGER), 0) FROM Misc1099 WHERE " + where)
            .asInt();
    }

    FileProposal proposal;
    BuildFileResult result;
};

}  // namespace taxloom::testing
