#pragma once
// The responses of a Web Connector session gathered into one company data
// file: every response element (HostQueryRs, CompanyQueryRs, ...) of the
// documents, in order, inside one QBXML > QBXMLMsgsRs; the parts of the
// payroll report joined into one report where the first part stood: the
// first part's header, the data rows of every part numbered again from 1,
// NumRows their count, the subtitle (one part's period) blank, and the
// parts' subtotal and total rows (each of its own period) left out. A
// report answered in one part stays as QuickBooks sent it.
//
// A year of a large employer is some gigabytes of responses, so the file is
// written as it is read: each response's report rows are cut out before the
// rest is parsed and read a few megabytes at a time (xmlchunks), counted in
// a first pass (NumRows stands before them) and printed in the second. Only
// the small responses (the host, the company, the pages of the lists) are
// ever parsed whole, one at a time.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/qbfc/ResponseDocument.h"

namespace taxloom::qbwc {

// Gives the company data file of `responses` to `write` a piece at a time
// (pieces of up to about a megabyte). Every response is read, and its rows
// checked, before the first piece is written. Throws std::runtime_error
// when a document is not a qbXML response or its XML is bad; an exception
// of `write` goes to the caller. `pieceSize` is the size of the report's
// rows read at once.
void WriteCompanyData(std::span<const qbfc::ResponseDocument> responses,
                      const std::function<void(std::string_view)>& write, std::size_t pieceSize = 4u << 20);

// The company data file of responses held in memory (a list's pages).
std::string CompanyDataFromResponses(std::span<const std::string> responses);

// Writes the company data file of `responses` to `file` whole or not at all
// (shell::PrivateFileReplacement: 0600, never through a link; a failure
// leaves an earlier file of that name as it was). Throws
// std::runtime_error (shell::ShellError for the file) with the reason.
void SaveCompanyData(std::span<const qbfc::ResponseDocument> responses, const std::filesystem::path& file);

}  // namespace taxloom::qbwc
