// One archive file as a restore reads it. The first byte chooses the table
// (Company, Employee, W2-Local, W2-RO, W2-RS, W2-RW); the rest is the file.
// A file the check accepts must import in full: the restore counts on it.
#include <memory>

#include "FuzzTarget.h"
#include "datastore/CreateTables.h"
#include "editing/Archive.h"
#include "editing/ArchiveFiles.h"
#include "platform/db/Delimited.h"

namespace {

taxloom::db::Database& database() {
    static std::unique_ptr<taxloom::db::Database> db = [] {
        auto d = std::make_unique<taxloom::db::Database>();
        d->openFile(":memory:");
        // Only the archive's tables: creating the whole database would
        // take longer than the run of many inputs.
        for (const auto& f : taxloom::ArchiveTableFiles()) taxloom::CreateTable(*d, f.table);
        return d;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace taxloom;
    if (size == 0) return 0;
    const ArchiveTableFile& file = ArchiveTableFiles()[data[0] % ArchiveTableFiles().size()];
    const std::string_view text = fuzz::asText(data + 1, size - 1);
    std::int64_t rows = -1;
    fuzz::expectOnlyRefusals<ArchiveFileError>([&] { rows = CheckArchiveText(file.table, text, "fuzz.bak"); });
    if (rows < 0) return 0;
    // Duplicate keys are left to the database, which refuses them.
    fuzz::expectOnlyRefusals<db::DatabaseError>([&] {
        db::Database& db = database();
        db::Database::Transaction tx(db);
        db::ImportOptions opt;
        opt.delimiter = '|';
        opt.hasHeader = true;
        opt.byHeaderName = true;
        if (db::importDelimitedText(db, file.table, text, opt) != rows)
            fuzz::finding("a checked archive file did not import every row");
        tx.rollback();
    });
    return 0;
}
