#include "import/LoadExportedLists.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "import/ExportedLists.h"
#include "import/LoadRun.h"
#include "import/PreparedInsert.h"
#include "layouts/YearRules.h"
#include "platform/db/Query.h"

namespace taxloom::import {

namespace fs = std::filesystem;

namespace {

std::optional<std::string_view> sv(const std::optional<std::string>& o) {
    return o ? std::optional<std::string_view>(*o) : std::nullopt;
}

}  // namespace

void ReadExportedLists(LoadRun& run) {
    const LoadQBOptions& opt = run.opt;
    if (run.payroll()) {
        run.step = "items";
        run.lists.items = ReadPayrollItemListing(
            ReadListFile(opt.itemListPath), fs::path(opt.itemListPath).filename().string(), &run.lists.itemsCompany);
    }
    if (run.large()) {
        run.step = "payroll-large";
        run.lists.payFiles = PayrollReportFiles(fs::path(opt.payDetailPath));
        // The lines are kept as they are read: the files are read once, and
        // the matching writes each line once.
        std::size_t rows = 0;
        // One buffer as large as the largest file holds each in turn: fresh
        // memory costs more to take than the files cost to read.
        std::string text;
        std::uintmax_t largest = 0;
        for (const auto& f : run.lists.payFiles) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(f, ec);
            if (!ec) largest = std::max(largest, size);
        }
        text.reserve(static_cast<std::size_t>(largest));
        for (const auto& f : run.lists.payFiles) {
            ReadListFile(f, text);
            ReadPayrollReportFile(text, run.hours(), run.year, f.filename().string(), [&](const PayrollReportRow& r) {
                run.pay.lines.add(sv(r.TrxDt), sv(r.EmpName), r.PayrollItem, r.Hours, r.Amt);
                if (++rows % 8192 == 0) run.board.ui.processEvents();
            });
        }
    }
    if (opt.load1099) {
        run.step = "1099 Summary";
        run.lists.rows1099 =
            Read1099Summary(ReadListFile(opt.summary1099Path), nullptr,
                            fs::path(opt.summary1099Path).filename().string(), &run.lists.summaryCompany);
    }
    run.step = "start";
}

void WriteItems(LoadRun& run) {
    run.step = "items";
    db::Database::Transaction tx(run.db);
    PreparedInsert ins(run.db, R"(INSERT INTO wrkQBPI (PayrollItem, Type, Amount, "Limit", State, TaxTrack, AccountId)
VALUES (?, ?, ?, ?, ?, ?, ?))");
    for (const auto& r : run.lists.items) {
        ins.optText(1, sv(r.PayrollItem))
            .optText(2, sv(r.Type))
            .optText(3, sv(r.Amount))
            .optText(4, sv(r.Limit))
            .optText(5, sv(r.State))
            .optText(6, sv(r.TaxTrack))
            .optText(7, sv(r.AccountId));
        ins.run();
    }
    tx.commit();
    run.board.qEdit.close();
    run.lists.readFiles.push_back(run.opt.itemListPath);
}

void TakeLargeFiles(LoadRun& run) {
    for (const auto& file : run.lists.payFiles) {
        run.progress.line("Loading file " + file.filename().string() + "...");
        run.lists.readFiles.push_back(file);
    }
    run.progress.line("Processing initial phase of matching...");
}

void WriteSummary1099(LoadRun& run) {
    run.step = "1099 Summary";
    run.progress.line("Adding 1099 Summary data...");
    db::Database::Transaction tx(run.db);
    // Every payment has its column, whatever the file held.
    std::string columns = "Name", marks = "?";
    for (const auto& p : years::Payments()) {
        columns += std::string(", ") + p.column;
        marks += ", ?";
    }
    PreparedInsert ins(run.db, "INSERT INTO Misc1099 (" + columns + ")\nVALUES (" + marks + ")");
    for (const auto& r : run.lists.rows1099) {
        if (r.Name) ins.text(1, *r.Name);
        else ins.null(1);
        int p = 2;
        for (const auto& payment : years::Payments()) {
            if (auto amount = r.amount(payment.payment)) ins.money(p, *amount);
            else ins.null(p);
            ++p;
        }
        ins.run();
    }
    db::execSql(run.db, "DELETE FROM wrkMisc1099");
    tx.commit();
    run.lists.readFiles.push_back(run.opt.summary1099Path);
}

}  // namespace taxloom::import
