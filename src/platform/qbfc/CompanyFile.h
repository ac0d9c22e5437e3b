#pragma once
// The company data file that stands in for a QuickBooks company: a qbXML
// document that holds what QuickBooks would answer from (host, company,
// employees, vendors, as qbXML Ret elements) and the payroll detail lines
// from which the payroll item detail report of any period is built:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <?qbxml version="15.0"?>
//   <QBXML>
//     <CompanyFileName>C:\Company Files\Harbor Point.QBW</CompanyFileName>
//     <QBXMLMsgsRs>
//       <HostRet>...</HostRet>
//       <CompanyRet>...</CompanyRet>
//       <EmployeeRet>...</EmployeeRet> ...
//       <VendorRet>...</VendorRet> ...
//     </QBXMLMsgsRs>
//     <PayrollDetailLines>
//       <Line date="2021-01-08" type="Paycheck" num="1001" employee="Ana Diaz"
//             item="Salary" hours="80" wageBase="" amount="2500.00"/> ...
//     </PayrollDetailLines>
//   </QBXML>
//
// A line's date, employee, item and amount are required; type defaults to
// "Paycheck"; num, hours and wageBase may be left out. Amounts are plain
// decimals with "." and a leading "-" for negatives.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/money/Currency.h"
#include "platform/qbfc/QBTypes.h"
#include "platform/qbfc/Ret.h"

namespace taxloom::qbfc {

struct PayrollLine {
    QBDate date;
    std::string txnType = "Paycheck";
    std::string num;  // empty: none
    std::string employee;
    std::string item;
    std::optional<Currency> hours;
    std::optional<Currency> wageBase;
    Currency amount;
};

// Writes a company data file as it goes (a file of a million lines is never
// held in memory). Call the lists first, then the lines, then finish().
class CompanyFileWriter {
public:
    explicit CompanyFileWriter(std::ostream& out, const std::string& companyFileName = {});
    void host(const IHostRet& host);
    void company(const ICompanyRet& company);
    void employee(const IEmployeeRet& employee);
    void vendor(const IVendorRet& vendor);
    void line(const PayrollLine& line);
    void finish();

private:
    void ensureLists();
    std::ostream& out_;
    bool linesStarted_ = false;
    bool finished_ = false;
};

// A company data file read into memory: the list elements as a small qbXML
// tree, the payroll lines in compact records with interned texts.
class CompanyData {
public:
    // Throws std::runtime_error naming what is wrong (unreadable file, bad
    // XML, a line without a required attribute or with a bad date or amount).
    static std::unique_ptr<CompanyData> load(const std::filesystem::path& file);
    static std::unique_ptr<CompanyData> parse(std::string_view xml, const std::string& defaultFileName);

    const std::string& companyFileName() const { return fileName_; }
    pugi::xml_node host() const { return host_; }        // empty when the file has none
    pugi::xml_node company() const { return company_; }  // empty when the file has none
    const std::vector<pugi::xml_node>& employees() const { return employees_; }
    const std::vector<pugi::xml_node>& vendors() const { return vendors_; }

    struct Line {
        std::int32_t date;                           // yyyymmdd
        std::uint32_t txnType, num, employee, item;  // interned; num 0 = none
        std::int64_t hours, wageBase, amount;        // Currency raw values
        std::uint8_t flags;                          // kHasHours | kHasWageBase
    };
    static constexpr std::uint8_t kHasHours = 1, kHasWageBase = 2;
    const std::vector<Line>& lines() const { return lines_; }
    std::string_view text(std::uint32_t id) const { return strings_[id]; }
    PayrollLine line(std::size_t index) const;

private:
    std::uint32_t intern(std::string_view s);
    void addLine(const pugi::xml_node& node);

    std::string fileName_;
    pugi::xml_document doc_;
    pugi::xml_node host_, company_;
    std::vector<pugi::xml_node> employees_, vendors_;
    std::vector<Line> lines_;
    std::vector<std::string> strings_{std::string()};
    struct Interner;
    std::shared_ptr<Interner> interner_;
};

// "2500.00": amounts as QuickBooks writes them, two decimals at least and
// the four of a currency value when they are needed.
std::string amountText(Currency amount);

// Appends `text` escaped for a double-quoted XML attribute or element text.
void appendXmlEscaped(std::string& out, std::string_view text);

}  // namespace taxloom::qbfc
