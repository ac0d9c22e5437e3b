// The company data file: the XML, the payroll lines and every Ret element
// the session hands to the import.
#include "FuzzTarget.h"
#include "platform/qbfc/CompanyFile.h"
#include "platform/qbfc/RetXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace taxloom;
    fuzz::expectOnlyRefusals<std::runtime_error>([&] {
        auto company = qbfc::CompanyData::parse(fuzz::asText(data, size), "fuzz.QBW");
        if (company->host()) qbfc::retxml::readHost(company->host());
        if (company->company()) qbfc::retxml::readCompany(company->company());
        for (const auto& e : company->employees()) qbfc::retxml::readEmployee(e);
        for (const auto& v : company->vendors()) qbfc::retxml::readVendor(v);
        for (std::size_t i = 0; i < company->lines().size(); ++i) (void)company->line(i);
    });
    return 0;
}
