#pragma once
// Checks a FIRE information-return file against the record scheme of IRS
// Publication 1220 (tax year 2021): fixed 750-byte records (748 characters
// of data and CR LF), record sequence numbers, record order, and the payer
// totals. Positions are the publication's, written out here on purpose: the
// checks must not lean on the layout rows of the program that built the file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace taxloom::testing {

// Publication 1220 positions (1-based, inclusive).
namespace pub1220 {
constexpr int kRecordBytes = 750;
constexpr int kSeqStart = 500, kSeqEnd = 507;
// T record
constexpr int kTPayYr = 2, kTPriorYr = 6, kTTin = 7, kTTcc = 16, kTTest = 28, kTName = 30, kTCompany = 110,
              kTAddress = 190, kTCity = 230, kTState = 270, kTZip = 272, kTPayees = 296, kTContact = 304, kTPhone = 344,
              kTEmail = 359, kTVendorInd = 518, kTVendorName = 519, kTVendorBlank = 705;
// A record
constexpr int kAPayYr = 2, kACombined = 6, kATin = 12, kALastFiling = 25, kAType = 26, kACodes = 28, kAName = 53,
              kAName2 = 93, kATransferAgent = 133, kAAddress = 134, kACity = 174, kAState = 214, kAZip = 216,
              kAPhone = 225;
// B record
constexpr int kBPayYr = 2, kBTin = 12, kBAmount1 = 55, kBAmountWidth = 12, kBName = 288, kBAddress = 368, kBCity = 448,
              kBState = 488, kBZip = 490, kBDirectSales = 547, kBMiscFatca = 548, kBIntFatca = 600, kBStateTax = 723,
              kBLocalTax = 735, kBCombinedCode = 747;
// C and K records
constexpr int kCPayees = 2, kCTotal1 = 16, kCTotalWidth = 18, kKStateTax = 707, kKLocalTax = 725, kKCode = 747;
// F record
constexpr int kFARecords = 2, kFZeros = 10, kFPayees = 50;
// The payment amount positions in order and their amount codes.
inline const std::string kCodes = "123456789ABCDEFGHJ";
}  // namespace pub1220

// The text at [start, start + width) of a record (1-based).
inline std::string at(const std::string& record, int start, int width) {
    return record.substr(static_cast<size_t>(start - 1), static_cast<size_t>(width));
}
inline std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// A field of digits as a number; -1 (and a test failure) when it is not.
inline long long digits(const std::string& record, int start, int width, const std::string& what) {
    std::string f = at(record, start, width);
    for (char c : f)
        if (c < '0' || c > '9') {
            ADD_FAILURE() << what << " is not all digits: \"" << f << "\"";
            return -1;
        }
    return std::stoll(f);
}

struct FireFile {
    std::vector<std::string> records;  // 748 characters each, line end removed
    std::vector<std::string> of(char type) const {
        std::vector<std::string> out;
        for (const auto& r : records)
            if (!r.empty() && r[0] == type) out.push_back(r);
        return out;
    }
};

// The amount codes Publication 1220 allows for a type of return.
inline std::string allowedCodes(const std::string& typeOfReturn, bool priorYear) {
    if (typeOfReturn == "NE") return "14";
    // 1099-MISC: box 7 is the direct-sales check box (position 547), so
    // there is no amount code 7; G is the prior-year nonemployee
    // compensation.
    if (typeOfReturn == "A ") return priorYear ? "1234568ABCDEFG" : "1234568ABCDEF";
    if (typeOfReturn == "6 ") return "12345689ABDE";
    ADD_FAILURE() << "unexpected type of return \"" << typeOfReturn << "\"";
    return "";
}

// Splits and checks the whole file; every rule broken is a test failure.
inline FireFile CheckPub1220File(const std::string& bytes) {
    using namespace pub1220;
    FireFile file;
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % kRecordBytes, 0u) << "the file is not made of 750-byte records";
    for (size_t off = 0; off + kRecordBytes <= bytes.size(); off += kRecordBytes) {
        std::string rec = bytes.substr(off, kRecordBytes);
        EXPECT_EQ(rec.substr(748), "\r\n") << "record " << file.records.size() + 1 << " does not end with CR LF";
        std::string data = rec.substr(0, 748);
        EXPECT_EQ(data.find_first_of("\r\n"), std::string::npos)
            << "line break inside record " << file.records.size() + 1;
        EXPECT_EQ(data.find('_'), std::string::npos) << "placeholder left in record " << file.records.size() + 1;
        file.records.push_back(data);
    }
    const auto& recs = file.records;
    if (recs.size() < 4) {
        ADD_FAILURE() << "a FIRE file has at least T, A, C and F records";
        return file;
    }
    // Sequence numbers 1, 2, 3 ... from T to F.
    for (size_t i = 0; i < recs.size(); ++i)
        EXPECT_EQ(digits(recs[i], kSeqStart, 8, "record sequence number"), static_cast<long long>(i + 1))
            << "record " << i + 1 << " (" << recs[i][0] << ")";
    // Order: T, then per payer A B... C K..., and F last.
    EXPECT_EQ(recs.front()[0], 'T');
    EXPECT_EQ(recs.back()[0], 'F');
    size_t aRecords = 0, bTotal = 0;
    const std::string year = at(recs[0], kTPayYr, 4);
    digits(recs[0], kTPayYr, 4, "T payment year");
    size_t i = 1;
    while (i + 1 < recs.size()) {
        const std::string& a = recs[i];
        if (a[0] != 'A') {
            ADD_FAILURE() << "record " << i + 1 << " should be an A record, is " << a[0];
            break;
        }
        ++aRecords;
        EXPECT_EQ(at(a, kAPayYr, 4), year);
        std::vector<std::string> bs;
        for (++i; i < recs.size() && recs[i][0] == 'B'; ++i) bs.push_back(recs[i]);
        bTotal += bs.size();
        if (i >= recs.size() || recs[i][0] != 'C') {
            ADD_FAILURE() << "the payees of a payer must end with a C record";
            break;
        }
        const std::string& c = recs[i++];
        std::vector<std::string> ks;
        for (; i < recs.size() && recs[i][0] == 'K'; ++i) ks.push_back(recs[i]);

        // Amounts: totals of C equal the sums over the payer's B records.
        std::vector<long long> sums(18, 0);
        for (const auto& b : bs) {
            EXPECT_EQ(at(b, kBPayYr, 4), year);
            long long income = 0;
            for (int k = 0; k < 18; ++k) {
                long long amount = digits(b, kBAmount1 + k * kBAmountWidth, kBAmountWidth, "payment amount");
                sums[k] += amount;
                if (kCodes[k] != '4') income += amount;
            }
            // A return reports a payment (federal tax withheld alone is
            // none), or direct sales on the forms that have the indicator.
            const bool directSales = at(a, kAType, 2) != "6 " && b[kBDirectSales - 1] == '1';
            EXPECT_TRUE(income > 0 || directSales)
                << "payee record without a payment: " << trimRight(at(b, kBName, 40));
            const std::string tin = at(b, kBTin, 9);
            EXPECT_TRUE(tin.find_first_not_of("0123456789") == std::string::npos || tin == std::string(9, ' '))
                << "payee TIN \"" << tin << "\" is neither nine digits nor blank";
        }
        EXPECT_EQ(digits(c, kCPayees, 8, "C number of payees"), static_cast<long long>(bs.size()));
        for (int k = 0; k < 18; ++k)
            EXPECT_EQ(digits(c, kCTotal1 + k * kCTotalWidth, kCTotalWidth, "C control total"), sums[k])
                << "control total " << kCodes[k];

        // Amount codes: exactly the positions some payee fills, allowed for the
        // type of return, in ascending order, left-justified.
        const std::string type = at(a, kAType, 2);
        const bool prior = recs[0][kTPriorYr - 1] == 'P';
        std::string expected;
        for (int k = 0; k < 18; ++k)
            if (sums[k] != 0) expected += kCodes[k];
        EXPECT_EQ(trimRight(at(a, kACodes, 18)), expected) << "amount codes of the A record";
        const std::string allowed = allowedCodes(type, prior);
        for (char code : expected)
            EXPECT_NE(allowed.find(code), std::string::npos)
                << "amount code " << code << " is not one of type " << type;

        // K records: one per combined federal/state code of the B records.
        const bool combined = a[kACombined - 1] == '1';
        std::map<std::string, std::vector<long long>> stateSums;
        std::map<std::string, long long> statePayees;
        for (const auto& b : bs) {
            std::string code = at(b, kBCombinedCode, 2);
            if (!combined) {
                EXPECT_EQ(code, "  ") << "combined code without the combined filing indicator";
            }
            if (code == "  ") continue;
            auto& s = stateSums[code];
            s.resize(18, 0);
            for (int k = 0; k < 18; ++k) s[k] += std::stoll(at(b, kBAmount1 + k * kBAmountWidth, kBAmountWidth));
            ++statePayees[code];
        }
        EXPECT_EQ(ks.size(), stateSums.size()) << "one K record per combined federal/state code";
        for (const auto& k : ks) {
            std::string code = at(k, kKCode, 2);
            if (!stateSums.count(code)) {
                ADD_FAILURE() << "K record for code " << code << " without payees";
                continue;
            }
            EXPECT_EQ(digits(k, kCPayees, 8, "K number of payees"), statePayees[code]) << "state " << code;
            for (int n = 0; n < 18; ++n)
                EXPECT_EQ(digits(k, kCTotal1 + n * kCTotalWidth, kCTotalWidth, "K control total"), stateSums[code][n])
                    << "state " << code << " total " << kCodes[n];
            digits(k, kKStateTax, 18, "K state income tax");
            digits(k, kKLocalTax, 18, "K local income tax");
        }
    }
    const std::string& t = recs.front();
    const std::string& f = recs.back();
    // The transmitter's required fields, and the blank after the vendor's
    // telephone number.
    for (auto [start, width, what] : {std::tuple{kTTcc, 5, "TCC"},
                                      {kTName, 40, "transmitter name"},
                                      {kTCompany, 40, "company name"},
                                      {kTAddress, 40, "company address"},
                                      {kTCity, 40, "company city"},
                                      {kTState, 2, "company state"},
                                      {kTZip, 9, "company ZIP"},
                                      {kTContact, 40, "contact name"},
                                      {kTPhone, 15, "contact telephone"}})
        EXPECT_NE(trimRight(at(t, start, width)), "") << "T record: " << what << " missing";
    EXPECT_EQ(at(t, kTVendorBlank, 35), std::string(35, ' ')) << "T record positions 705-739 are blank";
    EXPECT_EQ(digits(t, kTPayees, 8, "T total number of payees"), static_cast<long long>(bTotal));
    EXPECT_EQ(digits(f, kFARecords, 8, "F number of A records"), static_cast<long long>(aRecords));
    EXPECT_EQ(at(f, kFZeros, 21), std::string(21, '0'));
    EXPECT_EQ(digits(f, kFPayees, 8, "F total number of payees"), static_cast<long long>(bTotal));
    return file;
}

}  // namespace taxloom::testing
