/*
 * Holds the stored settings of a month calendar and its list of special days, and reads and writes
 * both through TCustomDataFile. Reads go through small checking helpers that bound stored counts
 * and replace non-finite floats or clamp out-of-range ones, so a damaged file yields defaults or
 * bounded values. TKalenderData drives Assign, LoadFromDataFile and SaveToDataFile from one table
 * of member pointers, which keeps the three in step. Day and month names are registered with the
 * localizer at program start and looked up localized on each call.
 */
#include "uKalender.h"
#include "Consts.h"

#include "SysUtils.h"
#include "uDataFile.h"
#include "ulocalize.h"

#include <algorithm>
#include <cmath>
#include <variant>

// Reads the "Anzahl" count of Section and raises a negative value to 0. A value above Default is
// capped by DataFile.RecordCount(). When Budget is given, the result is also capped by what is
// left of the budget and then subtracted from it. Example: stored 50, Default 0, 20 records and a
// budget of 8 give 8 and leave the budget at 0.
int32_t ReadStoredCount(TCustomDataFile& DataFile, const AnsiString& Section, int32_t Default,
                        int64_t* Budget)
{
    int64_t n = std::max(DataFile.ReadInteger(Section, "Anzahl", Default), 0);
    if (n > Default)
        n = std::min(n, DataFile.RecordCount());
    if (Budget) {
        n = std::min(n, std::max<int64_t>(*Budget, 0));
        *Budget -= n;
    }
    return int32_t(n);
}

// Tests for Section by looking up its "$$test" entry; the header that FindEntry fills is
// discarded.
bool StoredSectionExists(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TDataFileHeader header;
    return DataFile.FindEntry(Section, "$$test", header);
}

// NaN or infinity gives Default; any finite value is clamped into Low..High, so 150 with a range
// of 0..100 gives 100.
float CheckedSingle(double Value, float Default, float Low, float High)
{
    if (!std::isfinite(Value))
        return Default;
    return float(std::clamp(Value, double(Low), double(High)));
}

// fmod keeps the sign, so 370 gives 10 and -30 stays -30; non-finite input gives Default.
float CheckedAngle(double Value, float Default)
{
    return std::isfinite(Value) ? float(std::fmod(Value, 360.0)) : Default;
}

// Default serves twice: as the value for a missing key and as the fallback for a non-finite stored
// one.
float ReadCheckedSingle(TCustomDataFile& DataFile, const AnsiString& Section, const AnsiString& Key,
                        float Default, float Low, float High)
{
    return CheckedSingle(DataFile.ReadFloat(Section, Key, Default), Default, Low, High);
}

// ---- special days ------------------------------------------------------------------

void TKalenderTageListe::AddDay(const AnsiString& Text, const AnsiString& Separator, TDateTime Date)
{
    // Keeps one item per date: a second text for a date already held is appended after Separator
    // instead of creating a new item. IndexOfDate compares whole TDateTime values, so a date
    // carrying a time part counts as a different day.
    const int i = IndexOfDate(Date);
    if (i >= 0) {
        items_[size_t(i)]->Text += Separator + Text;
        return;
    }
    auto day = std::make_unique<TKalendertagSpezial>();
    day->Datum = Date;
    day->Text = Text;
    items_.push_back(std::move(day));
}

void TKalenderTageListe::Clear()
{
    items_.clear();
}

// Throws EListError for any index outside 0..GetCount()-1.
TKalendertagSpezial* TKalenderTageListe::GetItem(int Index) const
{
    if (Index < 0 || Index >= GetCount())
        throw EListError(SListIndexError, {QString::number(Index)});
    return items_[size_t(Index)].get();
}

void TKalenderTageListe::Sort()
{
    // Stable, so texts with equal dates keep the order in which they were added.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a->Datum < b->Datum; });
}

void TKalenderTageListe::DeleteYear(int Year)
{
    // Sorting first leaves the remaining items in date order, because erase_if keeps the relative
    // order of the items it does not remove.
    Sort();
    std::erase_if(items_, [Year](const auto& d) {
        int y, m, dd;
        DecodeDate(d->Datum, y, m, dd);
        return y == Year;
    });
}

// Linear search for an exact TDateTime match; it returns the first index found, or -1.
int TKalenderTageListe::IndexOfDate(TDateTime Date) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Datum == Date)
            return int(i);
    return -1;
}

// Text is left unchanged when no item has Date.
bool TKalenderTageListe::FindText(TDateTime Date, AnsiString& Text) const
{
    const int i = IndexOfDate(Date);
    if (i < 0)
        return false;
    Text = items_[size_t(i)]->Text;
    return true;
}

// Appends one line per item of that month, in date order: two-digit day, separator, two-digit
// month, separator, a space, then the text. With "." as DateSeparator, 5 March reads "05.03. "
// followed by the text. Strings is not cleared first.
void TKalenderTageListe::GetMonthEntries(int Year, int Month, TStringList& Strings)
{
    Sort();
    const char sep = FormatSettings().DateSeparator;
    for (const auto& d : items_) {
        int y, m, day;
        DecodeDate(d->Datum, y, m, day);
        if (y != Year || m != Month)
            continue;
        Strings.Add(Format("%.2d%s%.2d%s %s", {day, AnsiString(1, sep), m, AnsiString(1, sep), d->Text}));
    }
}

// Joins the month's lines with Separator between them and none at the end; a month without items
// gives an empty Text.
void TKalenderTageListe::GetMonthText(int Year, int Month, const AnsiString& Separator,
                                      AnsiString& Text)
{
    TStringList lines;
    GetMonthEntries(Year, Month, lines);
    Text.clear();
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0)
            Text += Separator;
        Text += lines[i];
    }
}

// Reads the layout that SaveToDataFile writes: the count under "Anzahl" in Section and each item
// in section Section + "/Item" + index. With Default 0, any stored count above 0 is capped by
// RecordCount. Items are appended after those already held.
void TKalenderTageListe::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    const int count = ReadStoredCount(DataFile, Section, 0);
    for (int i = 0; i < count; ++i) {
        // An item that is not stored is read with the defaults, as every other.
        const AnsiString s = Section + "/Item" + IntToStr(i);
        auto day = std::make_unique<TKalendertagSpezial>();
        day->Datum = DataFile.ReadDateTime(s, "Datum", Date());
        day->Text = DataFile.ReadString(s, "Text", "");
        items_.push_back(std::move(day));
    }
}

// Writes the count first, then the items in list order, so item i lands in section
// Section/Item<i>.
void TKalenderTageListe::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    DataFile.WriteInteger(Section, "Anzahl", GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        const AnsiString s = Section + "/Item" + IntToStr(i);
        DataFile.WriteDateTime(s, "Datum", items_[size_t(i)]->Datum);
        DataFile.WriteString(s, "Text", items_[size_t(i)]->Text);
    }
}

// ---- insets ----------------------------------------------------------------------------

bool TPaddingData::ApplyToRect(float (&Rect)[4]) const
{
    // Rect holds left, top, right and bottom. Each inset is a percentage of the original width or
    // height, measured before any edge moves. Example: {0, 0, 200, 100} with Left 10 and Right 25
    // becomes {20, 0, 150, 100}. Negative values widen the rectangle. The result is false when the
    // edges cross, for instance Left 60 with Right 50; Rect is changed either way.
    const float w = Rect[2] - Rect[0];
    const float h = Rect[3] - Rect[1];
    Rect[0] += w * Left / 100.0f;
    Rect[1] += h * Top / 100.0f;
    Rect[2] -= w * Right / 100.0f;
    Rect[3] -= h * Bottom / 100.0f;
    return Rect[2] >= Rect[0] && Rect[3] >= Rect[1];
}

void TPaddingData::SetValues(float ALeft, float ATop, float ARight, float ABottom)
{
    Left = ALeft;
    Top = ATop;
    Right = ARight;
    Bottom = ABottom;
}

// Each side is read on its own. A missing or non-finite value becomes 0, and any other value is
// clamped to ±MaxStoredPercent, so negative insets survive loading.
void TPaddingData::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    Left = ReadCheckedSingle(DataFile, Section, "Left", 0, -MaxStoredPercent, MaxStoredPercent);
    Top = ReadCheckedSingle(DataFile, Section, "Top", 0, -MaxStoredPercent, MaxStoredPercent);
    Right = ReadCheckedSingle(DataFile, Section, "Right", 0, -MaxStoredPercent, MaxStoredPercent);
    Bottom = ReadCheckedSingle(DataFile, Section, "Bottom", 0, -MaxStoredPercent, MaxStoredPercent);
}

void TPaddingData::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    DataFile.WriteFloat(Section, "Left", Left);
    DataFile.WriteFloat(Section, "Top", Top);
    DataFile.WriteFloat(Section, "Right", Right);
    DataFile.WriteFloat(Section, "Bottom", Bottom);
}

// ---- calendar settings ----------------------------------------------------------

namespace {

// The stored keys after "Typ", "Monat" and "Jahr", in file order.
struct KalenderField {
    // Key under which the member is stored, read and written.
    const char* key;
    // The alternative held selects the visitor branch that reads, writes or copies the member.
    std::variant<TColor TKalenderData::*, float TKalenderData::*, bool TKalenderData::*,
                 TFont TKalenderData::*, TPaddingData TKalenderData::*>
        member;
};

using KD = TKalenderData;
// Assign, LoadFromDataFile and SaveToDataFile all walk this table. A new stored setting therefore
// needs one entry here, with a member of one of the five types the variant allows.
const KalenderField kFields[] = {
    {"Font", &KD::Font},
    {"TextColorSamstag", &KD::TextColorSamstag},
    {"TextColorSonntag", &KD::TextColorSonntag},
    {"TextColorFeiertag", &KD::TextColorFeiertag},
    {"TextColorGeburtstag", &KD::TextColorGeburtstag},
    {"Color", &KD::Color},
    {"ColorZeilen", &KD::ColorZeilen},
    {"ColorZellen", &KD::ColorZellen},
    {"FontHeight", &KD::FontHeight},
    {"FTextAlign", &KD::FTextAlign},
    {"CellPadding", &KD::CellPadding},
    {"RowPadding", &KD::RowPadding},
    {"CellSpacing", &KD::CellSpacing},
    {"RowSpacing", &KD::RowSpacing},
    {"ShowWochentage", &KD::ShowWochentage},
    {"WochentagFont", &KD::WochentagFont},
    {"WochentagSize", &KD::WochentagSize},
    {"WochentagFontHeight", &KD::WochentagFontHeight},
    {"WochentagColorZeile", &KD::WochentagColorZeile},
    {"WochentagColorZelle", &KD::WochentagColorZelle},
    {"WochentagTextAlign", &KD::WochentagTextAlign},
    {"WochentagCellPadding", &KD::WochentagCellPadding},
    {"WochentagRowPadding", &KD::WochentagRowPadding},
    {"WochentagCellSpacing", &KD::WochentagCellSpacing},
    {"WochentagRowSpacing", &KD::WochentagRowSpacing},
    {"ShowMonatJahr", &KD::ShowMonatJahr},
    {"ShowMonatJahrOnBottom", &KD::ShowMonatJahrOnBottom},
    {"MonatJahrTextAlign", &KD::MonatJahrTextAlign},
    {"MonatJahrFontHeight", &KD::MonatJahrFontHeight},
    {"MonatJahrSize", &KD::MonatJahrSize},
    {"MonatJahrColorZeile", &KD::MonatJahrColorZeile},
    {"MonatJahrZweizeilig", &KD::MonatJahrZweizeilig},
    {"MonatJahrFont", &KD::MonatJahrFont},
    {"MonatJahrRowPadding", &KD::MonatJahrRowPadding},
    {"MonatJahrRowSpacing", &KD::MonatJahrRowSpacing},
    {"ShowSondertage", &KD::ShowSondertage},
    {"SondertagFont", &KD::SondertagFont},
    {"SondertagFontHeight", &KD::SondertagFontHeight},
    {"SondertagSize", &KD::SondertagSize},
    {"SondertagColorZeile", &KD::SondertagColorZeile},
    {"SonderTagTextAlign", &KD::SonderTagTextAlign},
    {"SondertagRowSpacing", &KD::SondertagRowSpacing},
    {"SondertagRowPadding", &KD::SondertagRowPadding},
};

// Merges several lambdas into one callable, so std::visit can choose a branch by member-pointer
// type.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Deduction guide that lets Overload{...} be built from lambdas without naming their types.
template <class... F>
Overload(F...) -> Overload<F...>;

} // namespace

TKalenderData::TKalenderData()
{
    // Starts at the current month and year; SetDefaults then fills in the display settings.
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    SetMonat(m);
    SetJahr(y);
    Font.SetName("Arial");
    SetDefaults();
}

// Resets only the fields named here. Typ, month, year and the unnamed fields keep their values;
// these include ShowMonatJahrOnBottom, MonatJahrZweizeilig, ShowSondertage and the Sondertag font,
// height, size and alignment.
void TKalenderData::SetDefaults()
{
    Font.SetName("Arial");
    Font.SetStyle(0);
    Font.SetColor(clBlack);
    TextColorSamstag = 0x808080;
    TextColorSonntag = 255;
    TextColorFeiertag = 255;
    TextColorGeburtstag = 0x800000;
    Color = ColorZeilen = ColorZellen = KalenderNoColor;
    FontHeight = 50;
    FTextAlign = 5;
    for (TPaddingData* p : {&CellPadding, &RowPadding, &CellSpacing, &RowSpacing,
                            &WochentagCellPadding, &WochentagRowPadding, &WochentagCellSpacing,
                            &WochentagRowSpacing, &MonatJahrRowPadding, &MonatJahrRowSpacing,
                            &SondertagRowSpacing, &SondertagRowPadding})
        p->Clear();
    ShowWochentage = true;
    // WochentagFont and MonatJahrFont copy Font, so Font has to be set up above first.
    WochentagFont.Assign(Font);
    WochentagSize = 15;
    WochentagFontHeight = 50;
    WochentagColorZeile = WochentagColorZelle = KalenderNoColor;
    WochentagTextAlign = 5;
    ShowMonatJahr = true;
    MonatJahrTextAlign = 5;
    MonatJahrFontHeight = 50;
    MonatJahrSize = 15;
    MonatJahrColorZeile = KalenderNoColor;
    MonatJahrFont.Assign(Font);
    SondertagColorZeile = KalenderNoColor;
}

// Self-assignment returns early. TFont members are copied with Assign; every other table entry is
// copied by plain assignment through the generic lambda.
void TKalenderData::Assign(const TKalenderData& Source)
{
    if (&Source == this)
        return;
    Typ = Source.Typ;
    monat_ = Source.monat_;
    jahr_ = Source.jahr_;
    for (const auto& f : kFields)
        std::visit(Overload{
                       [&](TFont KD::*m) { (this->*m).Assign(Source.*m); },
                       [&](auto m) { this->*m = Source.*m; },
                   },
                   f.member);
}

void TKalenderData::SetMonat(int Month)
{
    // 0 becomes 1 and 13 becomes 12.
    monat_ = std::clamp(Month, 1, 12);
}

void TKalenderData::SetJahr(int Year)
{
    // Years outside 1700..2500 move to the nearer bound, so 1650 becomes 1700.
    jahr_ = std::clamp(Year, 1700, 2500);
}

// SetDefaults runs first, so a key missing from the file yields its default rather than the
// previous value. Month and year instead fall back to their current values. Each TPaddingData
// member reads its own section, named Section followed directly by the key.
void TKalenderData::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    SetDefaults();
    Typ = uint8_t(DataFile.ReadInteger(Section, "Typ", 0));
    SetMonat(DataFile.ReadInteger(Section, "Monat", monat_));
    SetJahr(DataFile.ReadInteger(Section, "Jahr", jahr_));
    for (const auto& f : kFields)
        std::visit(Overload{
                       [&](TColor KD::*m) { this->*m = DataFile.ReadInteger(Section, f.key, this->*m); },
                       [&](float KD::*m) {
                           // Float members are clamped to 0..MaxStoredPercent; a non-finite stored
                           // value falls back to the default that SetDefaults set just before.
                           this->*m = ReadCheckedSingle(DataFile, Section, f.key, this->*m, 0,
                                                        MaxStoredPercent);
                       },
                       [&](bool KD::*m) { this->*m = DataFile.ReadBool(Section, f.key, this->*m); },
                       [&](TFont KD::*m) { DataFile.ReadFont(Section, f.key, this->*m); },
                       [&](TPaddingData KD::*m) { (this->*m).LoadFromDataFile(DataFile, Section + f.key); },
                   },
                   f.member);
}

void TKalenderData::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    // Writes Typ, month and year, then the table entries in order: the same keys that
    // LoadFromDataFile reads.
    DataFile.WriteInteger(Section, "Typ", Typ);
    DataFile.WriteInteger(Section, "Monat", monat_);
    DataFile.WriteInteger(Section, "Jahr", jahr_);
    for (const auto& f : kFields)
        std::visit(Overload{
                       [&](TColor KD::*m) { DataFile.WriteInteger(Section, f.key, this->*m); },
                       [&](float KD::*m) { DataFile.WriteFloat(Section, f.key, this->*m); },
                       [&](bool KD::*m) { DataFile.WriteBool(Section, f.key, this->*m); },
                       [&](TFont KD::*m) { DataFile.WriteFont(Section, f.key, this->*m); },
                       [&](TPaddingData KD::*m) { (this->*m).SaveToDataFile(DataFile, Section + f.key); },
                   },
                   f.member);
}

TDateTime TKalenderData::GetFirstDay() const
{
    // Both methods use the clamped monat_ and jahr_, so EncodeDate always receives a month in
    // 1..12.
    return EncodeDate(jahr_, monat_, 1);
}

TDateTime TKalenderData::GetLastDay() const
{
    return EncodeDate(jahr_, monat_, DaysInAMonth(jahr_, monat_));
}

int TKalenderData::GetWeekRows() const
{
    // Counts the week rows of a Monday-first grid: the leading days before day 1 plus the month's
    // days, rounded up to whole weeks. Example: a 31-day month starting on a Sunday gives 6 + 31 =
    // 37 cells and 6 rows; a 28-day February starting on a Monday gives 4.
    const TDateTime first = GetFirstDay();
    // Days back from day 1 to the Monday on or before it (DayOfWeek: 1 = Sunday).
    const int back = (DayOfWeek(first) + 5) % 7;
    const int days = back + DaysInAMonth(jahr_, monat_);
    return (days + 6) / 7;
}

// ---- names --------------------------------------------------------------------------

namespace {

const char* const kDayNames[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
const char* const kMonthNames[12] = {"Januar", "Februar", "M\xE4rz", "April", "Mai", "Juni",
                                     "Juli", "August", "September", "Oktober", "November",
                                     "Dezember"};

// Runs once during static initialization and registers every day and month name with the localizer
// before any lookup; the bool only exists to run the lambda.
const bool kNamesRegistered = [] {
    for (const char* n : kDayNames)
        RegisterDefaultString(fromAnsi(n));
    for (const char* n : kMonthNames)
        RegisterDefaultString(fromAnsi(n));
    return true;
}();

} // namespace

// Day 1 selects the first entry of kDayNames; values outside 1..7 give an empty string.
AnsiString GetDayName(int Day)
{
    if (Day < 1 || Day > 7)
        return AnsiString();
    return toAnsi(LocalizedDefaultString(fromAnsi(kDayNames[Day - 1])));
}

// Month 1 selects the first entry of kMonthNames; values outside 1..12 give an empty string.
AnsiString GetMonthName(int Month)
{
    if (Month < 1 || Month > 12)
        return AnsiString();
    return toAnsi(LocalizedDefaultString(fromAnsi(kMonthNames[Month - 1])));
}
