#pragma once
// A board over a new in-memory database, a QuickBooks stand-in answering
// from a small company file (through a scripted processor that can fail any
// call), copies of the exported lists in a fresh folder, and a trash of
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datastore/CreateTables.h"
#include "import/ExportedLists.h"
#include "import/ImportErrors.h"
#include "import/LoadQuickBooks.h"
#include "mainwindow/Board.h"
#include "mainwindow/ScriptedUserInterface.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/qbfc/QBSessionManager.h"
#include "platform/qbfc/ScriptedProcessor.h"

namespace taxloom::testing {

namespace fs = std::filesystem;

inline fs::path importDataDir() { return fs::path(TAXLOOM_TEST_DATA) / "import"; }

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("taxloom-import-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trash of the test, never the user's.
        oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);

        db.openFile(":memory:");
        CreateAllTables(db);
        board = std::make_unique<Board>(ui, db);
        board->folders.BaseDir = dir;
        board->folders.IniPath = dir / "Taxloom.ini";
        board->folders.AppPath = dir / "app/";
        board->version.AppCaption = "Taxloom25";
        board->version.MaxQBVersion = 32;
        board->txtLateYr.text = "2021";

        fs::copy_file(importDataDir() / "company.qbxml", dir / "company.qbxml");
        fs::copy_file(importDataDir() / "items.csv", dir / "items.csv");
        fs::copy_file(importDataDir() / "1099.csv", dir / "1099.csv");
        options.itemListPath = (dir / "items.csv").string();
        options.summary1099Path = (dir / "1099.csv").string();
        options.payDetailPath = (dir / "large").string();

        freshProcessor();
    }

    // A new scripted processor over the company file, so that a later load
    // starts with no scripted failure and no counts of the one before.
    void freshProcessor() {
        scoped.reset();
        processor = std::make_shared<qbfc::ScriptedProcessor>(
            std::make_shared<qbfc::CompanyFileProcessor>(dir / "company.qbxml"));
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(processor);
    }

    void TearDown() override {
        scoped.reset();
        board.reset();
        if (oldXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
        fs::remove_all(dir);
    }

    taxloom::import::LoadQBResult run() {
        logLines.clear();
        import::LoadQBSink sink;
        sink.log = [this](const std::string& l) { logLines.push_back(l); };
        sink.progress = [this](const import::LoadQBProgress& p) { bars.push_back(p); };
        sink.focus = [this](const std::string& c) { focused.push_back(c); };
        return import::LoadQuickBooksData(*board, options, sink);
    }

    std::int64_t count(const std::string& table, const std::string& where = "") {
        return db::scalar(db, "SELECT count(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)).asInt();
    }
    db::Value value(const std::string& sql, std::vector<db::Value> params = {}) {
        return db::scalar(db, sql, std::move(params));
    }
    // Every row of a table as text, for before/after comparisons.
    std::string dump(const std::string& table) {
        db::Query q(db);
        q.setSql("SELECT * FROM " + table + " ORDER BY rowid");
        q.open();
        std::string out;
        for (const auto& r : q.rows()) {
            for (const auto& v : r.values()) out += (v.isNull() ? std::string("<null>") : v.asString()) + "|";
            out += "\n";
        }
        return out;
    }
    // The tables a load writes, for before/after comparisons.
    std::string tablesText() {
        std::string s;
        for (const char* t : {"Company", "Employee", "QBPayroll", "Vendor", "Misc1099", "wrkQBPI"}) s += dump(t);
        return s;
    }
    bool logHas(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    // A line that begins with `prefix` (an error line followed by its reason).
    bool logHasPrefix(const std::string& prefix) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::string logText() const {
        std::string s;
        for (const auto& l : logLines) s += l + "\n";
        return s;
    }

    fs::path dir;
    std::string oldXdg;
    db::Database db;
    ScriptedUserInterface ui;
    std::unique_ptr<Board> board;
    import::LoadQBOptions options;
    std::shared_ptr<qbfc::ScriptedProcessor> processor;
    std::unique_ptr<qbfc::ScopedRequestProcessor> scoped;
    std::vector<std::string> logLines;
    std::vector<import::LoadQBProgress> bars;
    std::vector<std::string> focused;
};

}  // namespace taxloom::testing
