#pragma once
// The IRIS A2A transmission of a form's returns: IRTransmission in the
// namespace urn:us:gov:treasury:irs:ir, with the manifest (the transmitter,
// its TCC and contact, the counts), one submission (IRSubmission1Grp: the
// issuer, the form type and its totals) and one detail per recipient (TIN
// and its type, name, address, the year's amount elements, federal and
// state withholding, the combined federal/state election).
//
// The IRS distributes the TY2026 schema package to registered transmitters
// only; the elements and their order follow the TY2025 elements published
// with an ERP's IRIS transmission (layouts/years sources MS-IRIS-2025),
// and the README says which parts could not be checked against the IRS's
// own package. IrisXmlProblems checks a transmission against that order
// and the element types before a file is written.
#include <string>
#include <vector>

#include "reports/iris/IrisReturns.h"

namespace taxloom {

inline constexpr const char* kIrisNamespace = "urn:us:gov:treasury:irs:ir";

// The transmitter: the bureau or employer that sends the file through A2A.
struct IrisTransmitter {
    std::string tin;            // nine digits
    std::string tinType;        // "BUSINESS_TIN" ...
    std::string tcc;            // the IRIS A2A Transmitter Control Code, five characters
    std::string softwareId;     // the Software ID the IRS gave after the assurance tests
    std::string schemaVersion;  // the version of the IRIS schema package the file follows
    std::string companyLine1, companyLine2;
    IrisAddress address;
    std::string contactName;   // PersonNm
    std::string contactPhone;  // ten digits
    std::string contactEmail;  // required from tax year 2026
    std::string uuid;          // 36 characters; the unique transmission id is built from it
};

// A new random UUID (version 4), lower case.
std::string NewUuid();

// The transmission as XML text (UTF-8, ASCII in practice).
std::string IrisXmlText(const IrisReturns& returns, const IrisTransmitter& transmitter);

// What is wrong with a transmission, one line each ("IRTransmission/
// IRSubmission1Grp/...: ..."); empty when it follows the element order and
// types. `form` and `year` say which amount elements its details may hold.
std::vector<std::string> IrisXmlProblems(const std::string& xml, years::Form1099 form, int year);

}  // namespace taxloom
