// The company data file: its encoding, the XML, QuickBooks' responses (or
// the earlier form's payroll lines), every Ret element the session hands to
// the import, and the payroll report answered from it for a period.
#include "FuzzTarget.h"
#include "platform/qbfc/CompanyFile.h"
#include "platform/qbfc/MsgSetResponse.h"
#include "platform/qbfc/QBError.h"
#include "platform/qbfc/RetXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace taxloom;
    fuzz::expectOnlyRefusals<std::runtime_error>([&] {
        auto company = qbfc::CompanyData::parse(fuzz::asText(data, size), "fuzz.QBW");
        if (company->host()) qbfc::retxml::readHost(company->host());
        if (company->company()) qbfc::retxml::readCompany(company->company());
        auto all = [](std::size_t n) {
            std::vector<std::size_t> indexes(n);
            for (std::size_t i = 0; i < n; ++i) indexes[i] = i;
            return indexes;
        };
        using List = qbfc::CompanyData::List;
        company->forEachObject(List::Employees, all(company->count(List::Employees)),
                               [](const pugi::xml_node& e) { qbfc::retxml::readEmployee(e); });
        company->forEachObject(List::Vendors, all(company->count(List::Vendors)),
                               [](const pugi::xml_node& v) { qbfc::retxml::readVendor(v); });
        // The report of one year, cut from every date the file holds, must
        // read back as a response.
        std::string rs = "<QBXML><QBXMLMsgsRs><PayrollDetailReportQueryRs statusCode=\"0\">";
        company->writeReport(rs, 20210101, 20211231, {"Date", "Name", "PayrollItem", "Amount"}, "2021");
        rs += "</PayrollDetailReportQueryRs></QBXMLMsgsRs></QBXML>";
        try {
            auto set = qbfc::IMsgSetResponse::fromXml(rs);
            if (set.ResponseList.Count() != 1) throw std::logic_error("the report answered no response");
        } catch (const qbfc::QBError& e) {
            throw std::logic_error(std::string("the report answered does not read back: ") + e.what());
        }
    });
    return 0;
}
