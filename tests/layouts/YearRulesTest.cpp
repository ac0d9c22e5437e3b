// The year rules compiled in from src/layouts/years: complete for the years
// the program files, every value with its publication, and the figures the
// filings read checked against the published ones.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "layouts/YearRules.h"

namespace taxloom::testing {
namespace {

using years::Form1099;
using years::Payment;

const char* const kJurisdictions[] = {"AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA",
                                      "ID", "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS",
                                      "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY", "OH", "OK", "OR", "PA",
                                      "PR", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};

TEST(YearRulesTest, EveryYearAndJurisdictionHasOneRowAndEveryRowItsSource) {
    std::set<std::pair<int, std::string>> seen;
    for (const auto& u : years::UIWageBases()) {
        EXPECT_TRUE(seen.insert({u.year, u.state}).second) << u.year << " " << u.state << " twice";
        const years::Source* s = years::FindSource(u.source);
        ASSERT_NE(s, nullptr) << u.year << " " << u.state;
        EXPECT_FALSE(s->publisher.empty() || s->title.empty() || s->date.empty()) << s->id;
        // A base left empty says why and names the search, not a publication;
        // a base found names its publication, is a whole-dollar amount and,
        // as federal law requires of every state, at least the federal 7000
        // (a dropped digit shows here).
        const bool searched = u.source.rfind("SEARCH-", 0) == 0;
        if (!u.wageBase) {
            EXPECT_FALSE(u.note.empty()) << u.year << " " << u.state;
            EXPECT_TRUE(searched) << u.year << " " << u.state << " empty but cites " << u.source;
        } else {
            EXPECT_FALSE(searched) << u.year << " " << u.state << " has a base but cites " << u.source;
            EXPECT_EQ(u.wageBase->toString(2).substr(u.wageBase->toString(2).size() - 3), ".00");
            EXPECT_GE(*u.wageBase, *Currency::parse("7000")) << u.year << " " << u.state;
        }
    }
    for (int year = 2021; year <= 2026; ++year)
        for (const char* state : kJurisdictions)
            EXPECT_TRUE(seen.count({year, state})) << "no row for " << state << " " << year;
    // 2027 holds the states that have published their base already, and
    // those said to have that no source was found for.
    std::size_t rows2027 = 0;
    for (const auto& [year, state] : seen) rows2027 += year == 2027;
    EXPECT_EQ(seen.size(), 6u * 52u + rows2027);
    EXPECT_EQ(rows2027, 7u);

    // Every year of 2021 to 2026 has a published base for all 51 states and
    // DC; the rows left empty are Puerto Rico's of 2021 and 2026 and the
    // 2027 bases no source was found for.
    std::set<std::string> empty;
    for (const auto& u : years::UIWageBases())
        if (!u.wageBase) empty.insert(u.state + " " + std::to_string(u.year));
    EXPECT_EQ(empty, (std::set<std::string>{"PR 2021", "PR 2026", "CO 2027", "IA 2027"}));

    for (const auto& y : years::SocialSecurityYears()) ASSERT_NE(years::FindSource(y.source), nullptr) << y.year;
    for (const Payment p :
         {Payment::Rents, Payment::NonemployeeCompensation, Payment::ExcessGoldenParachute, Payment::Interest})
        for (int year = 2021; year <= 2025; ++year)
            EXPECT_FALSE(years::BoxesOfPayment(p, year).empty()) << years::InfoOf(p).key << " " << year;
}

TEST(YearRulesTest, SocialSecurityWageBaseOfEachYear) {
    struct Case {
        int year;
        const char* base;
    };
    for (const Case& c : {Case{2021, "142800"}, Case{2022, "147000"}, Case{2023, "160200"}, Case{2024, "168600"},
                          Case{2025, "176100"}, Case{2026, "184500"}, Case{2004, "87900"}, Case{2020, "137700"}}) {
        const years::SocialSecurityYear* y = years::SocialSecurityOf(c.year);
        ASSERT_NE(y, nullptr) << c.year;
        EXPECT_EQ(y->wageBase, Currency::parse(c.base)) << c.year;
    }
    EXPECT_EQ(years::SocialSecurityOf(2027), nullptr);
    EXPECT_EQ(years::SocialSecurityOf(2025)->additionalMedicareThreshold, Currency::parse("200000"));
    EXPECT_EQ(years::YearsText(years::W2Years()), "2004 to 2026");
    // The 1099 years are those whose forms can be filed: by their FIRE
    // boxes, from 2026 by their boxes or IRIS elements.
    EXPECT_EQ(years::YearsText(years::Form1099Years()), "2021 to 2026");
}

// Years by states: bases move both ways, so each year has its own. Each
// figure below is the one published for that state and year; where the
// surveys disagreed the agency's own figure is the one checked.
TEST(YearRulesTest, UnemploymentWageBaseOfYearsAndStates) {
    struct Case {
        const char* state;
        int year;
        const char* base;  // nullptr: not found
        const char* publishedBy;
    };
    for (const Case& c : {
             Case{"NY", 2021, "11800", "U.S. Department of Labor, Comparison of State UI Laws 2021"},
             Case{"IA", 2021, "32400", "U.S. Department of Labor, Comparison of State UI Laws 2021"},
             Case{"WA", 2021, "56500", "U.S. Department of Labor, Comparison of State UI Laws 2021"},
             // Frozen at the 2020 base by state law; 2022 by H.B. 144
             // (American Payroll Association, 2022-04-01, citing the
             // Kentucky Office of Unemployment Insurance).
             Case{"KY", 2021, "10800", "Kentucky (APA, 2022-04-01): same as 2020"},
             Case{"KY", 2022, "10800", "Kentucky H.B. 144 of 2022 (APA, 2022-04-01)"},
             Case{"KY", 2023, "11100", "U.S. Department of Labor data 2023; Payroll Tax People 2025"},
             Case{"NY", 2022, "12000", "U.S. Department of Labor data 2022"},
             Case{"WV", 2022, "12000", "U.S. Department of Labor data 2022"},
             Case{"CO", 2022, "17000", "U.S. Department of Labor data 2022"},
             Case{"NE", 2023, "9000", "U.S. Department of Labor data 2023"},
             Case{"RI", 2023, "28200", "U.S. Department of Labor data 2023"},
             // Nevada's Employment Security Division lists 2020 to 2023;
             // 40600 is 2024's.
             Case{"NV", 2021, "33400", "Nevada DETR, Unemployment Insurance Information"},
             Case{"NV", 2022, "36600", "Nevada DETR, Unemployment Insurance Information"},
             Case{"NV", 2023, "40100", "Nevada DETR, Unemployment Insurance Information"},
             Case{"NV", 2024, "40600", "U.S. Department of Labor data 2024"},
             Case{"CT", 2024, "25000", "U.S. Department of Labor data 2024"},
             Case{"WV", 2024, "9521", "U.S. Department of Labor data 2024"},
             Case{"WA", 2025, "72800", "U.S. Department of Labor data 2025"},
             Case{"IA", 2025, "39500", "U.S. Department of Labor data 2025"},
             Case{"NY", 2025, "12800", "U.S. Department of Labor data 2025"},
             Case{"PR", 2024, "7000", "U.S. Department of Labor (Bloomberg Tax 2025); Thomas & Company"},
             Case{"PR", 2025, "7000", "American Payroll Association 2025"},
             // 18% of the state average annual wage under the 2025 budget,
             // on the labor department's page for Form NYS-45.
             Case{"NY", 2026, "17600", "New York State Department of Labor (Bloomberg Tax)"},
             // S.F. 607 of 2025 halved Iowa's base (Iowa Workforce Development).
             Case{"IA", 2026, "20400", "Iowa Workforce Development (EY 2025-2555)"},
             Case{"OH", 2026, "9000", "Ohio Department of Job and Family Services, letter of 2025-11-07"},
             Case{"ID", 2026, "58300", "Idaho Department of Labor press release"},
             Case{"CO", 2026, "30600", "Colorado S.B. 20-207 (EY 2026-0124)"},
             Case{"PA", 2026, "10000", "Pennsylvania Payroll Guide 2026"},
             // 25% of the statewide average annual wage under H.B. 2570.
             Case{"KS", 2026, "15100", "EY 2026-0124, First Nonprofit, TaxLocus"},
             Case{"PR", 2021, nullptr, "none found"},
             // Fixed by S.B. 841 of 2024, no longer indexed (W. Va. Code
             // 21A-1A-28); also TaxLocus, citing the 2026 rate schedule.
             Case{"WV", 2026, "9500", "West Virginia Code 21A-1A-28; TaxLocus"},
             // The agencies' 2026 figures, each as quoted with its page.
             Case{"NV", 2026, "43700", "Nevada DETR, UI Tax"},
             Case{"NC", 2026, "34200", "North Carolina DES"},
             Case{"NM", 2026, "34800", "New Mexico DWS"},
             Case{"ND", 2026, "46600", "Job Service North Dakota"},
             Case{"VT", 2026, "15400", "Vermont DOL"},
             // A payroll guide's 24000 against the commission's own figure.
             Case{"OK", 2026, "25000", "Oklahoma Employment Security Commission"},
             // The chart of the states' releases and TaxLocus agree.
             Case{"MN", 2026, "44000", "Nextep chart; TaxLocus"},
             Case{"MT", 2026, "47300", "Nextep chart; TaxLocus"},
             Case{"PR", 2026, nullptr, "none found"},
             Case{"DE", 2027, "16500", "Delaware H.B. 433 (EY 2025-0647)"},
             Case{"NJ", 2027, "46400", "New Jersey DOL rate information"},
             Case{"NV", 2027, "45400", "Nevada DETR, UI Tax"},
             Case{"OK", 2027, "24400", "Oklahoma Employment Security Commission"},
             Case{"WY", 2027, "34900", "Wyoming DWS"},
             Case{"CO", 2027, nullptr, "none found"},
         }) {
        const years::UIWageBaseRow* row = years::UIWageBaseOf(c.state, c.year);
        ASSERT_NE(row, nullptr) << c.state << " " << c.year;
        if (c.base) {
            EXPECT_EQ(row->wageBase, Currency::parse(c.base))
                << c.state << " " << c.year << " (" << c.publishedBy << ")";
        } else {
            EXPECT_FALSE(row->wageBase) << c.state << " " << c.year;
        }
    }
    EXPECT_EQ(years::UIWageBaseOf("NY", 2030), nullptr);
    EXPECT_EQ(years::UIWageBaseOf("VI", 2025), nullptr);
    // Where the sources disagree the row names the figure not taken.
    EXPECT_NE(years::UIWageBaseOf("KY", 2021)->note.find("11100"), std::string::npos);
    EXPECT_NE(years::UIWageBaseOf("NV", 2023)->note.find("40600"), std::string::npos);
    EXPECT_NE(years::UIWageBaseOf("NY", 2026)->note.find("13000"), std::string::npos);
    EXPECT_NE(years::UIWageBaseOf("MN", 2026)->note.find("43000"), std::string::npos);
    EXPECT_NE(years::UIWageBaseOf("OK", 2026)->note.find("24000"), std::string::npos);
    // Only the states that have published a 2027 base have a row.
    EXPECT_EQ(years::UIWageBaseOf("NY", 2027), nullptr);
    // The 2026 bill that would lower West Virginia's base from July is named.
    EXPECT_NE(years::UIWageBaseOf("WV", 2026)->note.find("8500"), std::string::npos);
}

// A note that leans on another publication ("also EY-2026") names one that
// is in sources.csv: the ids are what a reader looks the figure up by.
TEST(YearRulesTest, EveryPublicationANoteNamesIsASource) {
    // An id is capitals and digits in hyphenated parts, its first part
    // letters, its last a year or letters ("DOL-2025", "KY-CCH"); "NYS-45"
    // is a form's number.
    const auto isId = [](const std::string& t) {
        const std::size_t dash = t.find('-');
        const std::size_t last = t.rfind('-');
        if (dash == std::string::npos || dash < 2) return false;
        for (std::size_t i = 0; i < dash; ++i)
            if (!std::isupper(static_cast<unsigned char>(t[i]))) return false;
        const std::string tail = t.substr(last + 1);
        bool digits = !tail.empty(), letters = !tail.empty();
        for (char c : tail) {
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
            letters = letters && std::isupper(static_cast<unsigned char>(c));
        }
        return (digits && tail.size() == 4) || letters;
    };
    int named = 0;
    for (const auto& u : years::UIWageBases()) {
        std::string token;
        for (std::size_t i = 0; i <= u.note.size(); ++i) {
            const char c = i < u.note.size() ? u.note[i] : ' ';
            if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                (c == '-' && !token.empty())) {
                token += c;
                continue;
            }
            while (!token.empty() && token.back() == '-') token.pop_back();
            if (isId(token)) {
                ++named;
                EXPECT_NE(years::FindSource(token), nullptr) << u.year << " " << u.state << " names " << token;
            }
            token.clear();
        }
    }
    EXPECT_GT(named, 20);  // the notes do name their publications
}

// The heading's words decide the payment, in every numbering the report
// has used; the year decides the form's box and the FIRE amount code.
TEST(YearRulesTest, HeadingsOfEveryNumberingNameTheirPayment) {
    struct Case {
        const char* heading;
        Payment payment;
    };
    for (const Case& c : {
             Case{"Box 1: Rents", Payment::Rents},
             Case{"Box 2: Royalties", Payment::Royalties},
             Case{"Box 3: Other Income", Payment::OtherIncome},
             Case{"Box 4: Federal Income Tax Withheld", Payment::FederalIncomeTaxWithheld},
             Case{"Box 5: Fishing Boat Proceeds", Payment::FishingBoatProceeds},
             Case{"Box 6: Medical and Health Care Payments", Payment::MedicalHealthCare},
             Case{"Box 7: Nonemployee Compensation", Payment::NonemployeeCompensation},
             Case{"Box 1: Nonemployee Compensation", Payment::NonemployeeCompensation},
             Case{"Box 8: Substitute Payments in Lieu of Dividends or Interest", Payment::SubstitutePayments},
             Case{"Box 10: Crop Insurance Proceeds", Payment::CropInsurance},
             Case{"Box 9: Crop Insurance Proceeds", Payment::CropInsurance},
             Case{"Box 14: Gross Proceeds Paid to an Attorney", Payment::AttorneyGrossProceeds},
             Case{"Box 10: Gross Proceeds paid to an Attorney", Payment::AttorneyGrossProceeds},
             Case{"Box 11: Fish Purchased for Resale", Payment::FishPurchasedForResale},
             Case{"Box 15a: Section 409A Deferrals", Payment::Section409ADeferrals},
             Case{"Box 12: Section 409A Deferrals", Payment::Section409ADeferrals},
             Case{"Box 13: Excess Golden Parachute Payments", Payment::ExcessGoldenParachute},
             Case{"Box 14: Excess Golden Parachute Payments", Payment::ExcessGoldenParachute},
             Case{"Box 3: Excess Golden Parachute Payments", Payment::ExcessGoldenParachute},
             Case{"Box 14: Nonqualified Deferred Compensation", Payment::NonqualifiedDeferredCompensation},
             Case{"Box 15: Nonqualified Deferred Compensation", Payment::NonqualifiedDeferredCompensation},
             Case{"Box 16: State Tax Withheld", Payment::StateTaxWithheld},
             Case{"Box 1: Interest Income", Payment::Interest},
         })
        EXPECT_EQ(years::PaymentOfHeading(c.heading), c.payment) << c.heading;
    for (const char* unknown : {"Box 9: Direct Sales", "Box 15b: Section 409A Income", "Memo", "Box 7:", "TOTAL"})
        EXPECT_FALSE(years::PaymentOfHeading(unknown)) << unknown;
}

TEST(YearRulesTest, FormBoxAndAmountCodeOfEachYear) {
    struct Case {
        Payment payment;
        int year;
        const char* where;  // "MISC 13 B", several joined by "; ", "" when no form of the year carries it
    };
    auto where = [](Payment p, int year) {
        std::string out;
        for (const auto& b : years::BoxesOfPayment(p, year))
            out += (out.empty() ? "" : "; ") + std::string(years::FormName(b.form)) + " " + b.box + " " + b.amountCode;
        return out;
    };
    for (const Case& c : {
             Case{Payment::ExcessGoldenParachute, 2021, "MISC 13 B"},
             Case{Payment::ExcessGoldenParachute, 2022, "MISC 14 B"},
             Case{Payment::ExcessGoldenParachute, 2024, "MISC 14 B"},
             // From 2025 the 1099-NEC's box 3; no amount code was found.
             Case{Payment::ExcessGoldenParachute, 2025, "NEC 3 "},
             Case{Payment::NonqualifiedDeferredCompensation, 2021, "MISC 14 E"},
             Case{Payment::NonqualifiedDeferredCompensation, 2025, "MISC 15 E"},
             Case{Payment::FishPurchasedForResale, 2023, "MISC 11 F"},
             Case{Payment::AttorneyGrossProceeds, 2021, "MISC 10 C"},
             Case{Payment::CropInsurance, 2025, "MISC 9 A"},
             Case{Payment::NonemployeeCompensation, 2025, "NEC 1 1"},
             Case{Payment::FederalIncomeTaxWithheld, 2022, "MISC 4 4; NEC 4 4; INT 4 4"},
             Case{Payment::StateTaxWithheld, 2021, "MISC 15 ; NEC 5 ; INT 17 "},
             Case{Payment::StateTaxWithheld, 2022, "MISC 16 ; NEC 5 ; INT 17 "},
             Case{Payment::Interest, 2024, "INT 1 1"},
             // 2026: the revised forms' boxes, no FIRE amount code (IRIS).
             // The 1099-NEC's compensation moves to box 1a; the 1099-MISC
             // keeps its numbers, box 14 turns from reserved to overtime.
             Case{Payment::NonemployeeCompensation, 2026, "NEC 1a "},
             Case{Payment::FederalIncomeTaxWithheld, 2026, "MISC 4 ; NEC 4 ; INT 4 "},
             Case{Payment::Interest, 2026, "INT 1 "},
             Case{Payment::Rents, 2026, "MISC 1 "},
             Case{Payment::NonqualifiedDeferredCompensation, 2026, "MISC 15 "},
             Case{Payment::StateTaxWithheld, 2026, "MISC 16 ; NEC 5 ; INT 17 "},
         })
        EXPECT_EQ(where(c.payment, c.year), c.where) << years::InfoOf(c.payment).key << " " << c.year;

    // The 1099-MISC of 2025 has no golden parachute box; the 1099-NEC has.
    bool miscHasIt = false;
    for (const auto& b : years::BoxesOf(Form1099::Misc, 2025))
        miscHasIt = miscHasIt || b.payment == Payment::ExcessGoldenParachute;
    EXPECT_FALSE(miscHasIt);
    EXPECT_EQ(years::PaymentLabel(Payment::ExcessGoldenParachute, 2025),
              "Excess golden parachute payments (1099-NEC box 3)");
    EXPECT_EQ(years::PaymentLabel(Payment::ExcessGoldenParachute, 2021),
              "Excess golden parachute payments (1099-MISC box 13)");

    // The boxes the 2026 revisions add hold no payment the program keeps.
    auto others = [](Form1099 form, int year) {
        std::string out;
        for (const auto& b : years::OtherBoxesOf(form, year)) out += (out.empty() ? "" : "; ") + b.box + " " + b.title;
        return out;
    };
    EXPECT_EQ(others(Form1099::Nec, 2026),
              "1b Cash tips; 1c Treasury tipped occupation code(s); 1d Qualified overtime compensation");
    EXPECT_EQ(others(Form1099::Misc, 2026),
              "13a Cash tips; 13b Treasury tipped occupation code(s); 14 Qualified overtime compensation");
    EXPECT_EQ(others(Form1099::Nec, 2025), "");
    EXPECT_EQ(others(Form1099::Int, 2026), "");
}

}  // namespace
}  // namespace taxloom::testing
