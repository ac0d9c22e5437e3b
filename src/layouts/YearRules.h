#pragma once
// The year rules: every value a filing reads by tax year, each with the
// publication it was taken from. The data lives in src/layouts/years/*.csv,
// compiled in beside the record layouts:
//   sources.csv        the publications (id, publisher, title, date, address)
//   socialsecurity.csv the Social Security wage base and the FICA rates
//   uiwagebase.csv     each jurisdiction's unemployment taxable wage base
//   forms1099.csv      the form box and FIRE amount code of each 1099 payment
//   forms1099boxes.csv the boxes a year's 1099 form adds that hold no amount
//                      this program keeps (cash tips, occupation codes)
//   iris1099.csv       the IRIS element of each 1099 payment, from tax year 2026
// A value that could not be found is left empty with a note, never guessed:
// the lookups below then give nothing, and the callers refuse the filing.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/money/Currency.h"

namespace taxloom::years {

class YearRulesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Source {
    std::string id, publisher, title, date, address;
};

struct SocialSecurityYear {
    int year = 0;
    Currency wageBase;
    std::string socialSecurityRate, medicareRate, additionalMedicareRate;  // decimal texts; empty before 2021
    std::optional<Currency> additionalMedicareThreshold;
    std::string source, note;
};

struct UIWageBaseRow {
    int year = 0;
    std::string state;                 // postal code
    std::optional<Currency> wageBase;  // none: not found (see the note)
    std::string source, note;
};

// The 1099 payments the program keeps, one Misc1099 column each.
enum class Payment {
    Rents,
    Royalties,
    OtherIncome,
    FederalIncomeTaxWithheld,
    FishingBoatProceeds,
    MedicalHealthCare,
    NonemployeeCompensation,
    SubstitutePayments,
    CropInsurance,
    AttorneyGrossProceeds,
    FishPurchasedForResale,
    Section409ADeferrals,
    ExcessGoldenParachute,
    NonqualifiedDeferredCompensation,
    StateTaxWithheld,
    Interest,
};

struct PaymentInfo {
    Payment payment;
    const char* key;     // the name in forms1099.csv ("Rents")
    const char* title;   // as the forms print it ("Rents")
    const char* column;  // the Misc1099 column that holds it ("Box1")
    bool withheld;       // a tax withheld: it rides along with income and makes no return of its own
};

// Every payment, in the order of the Misc1099 columns.
const std::vector<PaymentInfo>& Payments();
const PaymentInfo& InfoOf(Payment p);

// The 1099 kinds of the FIRE file and the printed forms.
enum class Form1099 { Misc, Nec, Int };
const char* FormName(Form1099 f);  // "MISC", "NEC", "INT"

struct FormBox {
    Payment payment;
    Form1099 form;
    std::string box;         // "14"
    std::string amountCode;  // "B"; empty where the year has none (state boxes) or none was found
    std::string source, note;
};

const std::vector<Source>& Sources();
const Source* FindSource(const std::string& id);
const std::vector<SocialSecurityYear>& SocialSecurityYears();
const std::vector<UIWageBaseRow>& UIWageBases();

// The Social Security year of `year`; null when the table has none.
const SocialSecurityYear* SocialSecurityOf(int year);
// The published unemployment taxable wage base of a jurisdiction's year;
// null when the table has no row, a row without a base when none was found.
const UIWageBaseRow* UIWageBaseOf(const std::string& state, int year);

// The boxes of a form in a tax year, in the order of Payments(); empty when
// the year's form is not in the table.
std::vector<FormBox> BoxesOf(Form1099 form, int year);
// Where a payment goes in a tax year: its box on each form (none when the
// year's forms do not carry it).
std::vector<FormBox> BoxesOfPayment(Payment p, int year);

// The IRIS element that files a payment of a form in a tax year (the IRIS
// A2A transmission and the Taxpayer Portal's CSV of the form). `directSales`
// marks the form's direct-sales indicator, which is no payment.
struct IrisElement {
    Form1099 form;
    Payment payment = Payment::Rents;
    bool directSales = false;
    std::string element;  // "NonemployeeCompensationAmt"
    int detail = 0;       // its place among the amounts of a return; 0: inside the state tax group
    int totals = 0;       // its place in the form's totals; 0: not totalled
    std::string source, note;
};
// The elements of a form's returns of a tax year, in the order of the
// return's amounts (the state tax group's last); empty before IRIS.
std::vector<IrisElement> IrisElementsOf(Form1099 form, int year);
// The amount a year's payments to a payee on a form reach before a return
// is required (thresholds1099.csv); none when the table has no row.
std::optional<Currency> FilingThresholdOf(Form1099 form, int year);
// The first tax year whose 1099s are filed through IRIS, not FIRE.
int FirstIrisYear();
// Whether a year's form has its boxes in the table (printing the form needs them).
bool FormBoxesKnown(Form1099 form, int year);

// A box of a year's form that holds nothing the program keeps (the cash tips,
// tipped occupation codes and overtime of the 2026 forms): printed with its
// number and title, and empty.
struct OtherBox {
    Form1099 form;
    std::string box;    // "1b"
    std::string title;  // "Cash tips"
    std::string source, note;
};
// The other boxes of a form in a tax year, in the table's order.
std::vector<OtherBox> OtherBoxesOf(Form1099 form, int year);

// The tax years the W-2 can be filed for (those with a Social Security wage
// base) and the 1099 (those whose every form has its boxes or, from IRIS,
// its elements in the table), as first and last.
std::pair<int, int> W2Years();
std::pair<int, int> Form1099Years();
// "2021 to 2026" (or one year alone).
std::string YearsText(std::pair<int, int> years);

// The payment a 1099 Summary column heading names by its words, whatever
// box number the report gave it ("Box 14: Excess Golden Parachute Payments").
std::optional<Payment> PaymentOfHeading(const std::string& heading);

// "Rents (1099-MISC box 1)", "Excess golden parachute payments (1099-NEC box
// 3)": how the year's forms label a payment; the title alone when the year's
// forms do not carry it.
std::string PaymentLabel(Payment p, int year);

// Parses a tax year typed in a grid ("2025"); nothing for other text.
std::optional<int> YearOf(const std::string& text);

}  // namespace taxloom::years
