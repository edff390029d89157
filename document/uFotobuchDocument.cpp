/*
 * Keeps a photo-book document: its pages, each page's picture, calendar and other elements, and
 * the shared picture links, together with print, layout and screen settings. Loading and saving
 * walk the data file top-down: document keys first, then each page and its three element lists,
 * then the links, the picture manager, holidays and birthdays. Pages appear on screen alone or in
 * pairs depending on ScreenMode, and the screen methods map screen indices to page indices and
 * back. Every element knows its page and every page its document, so elements can reach document
 * settings and the shared picture manager.
 */
#include "uFotobuchDocument.h"
#include "Consts.h"

#include "FBDocumentSupport.h"
#include "FBPictureElement.h"
#include "SysUtils.h"
#include "uBitmapDrawContext.h"
#include "uDataFile.h"
#include "uDrawContext.h"
#include "uFotobuchBildManager.h"
#include "uInfoAusgabe.h"
#include "uKalenderPainter.h"
#include "uRTFDrawer.h"
#include "uSetToString.h"
#include "uShadowBitmap.h"
#include "uTransformation.h"
#include "ulocalize.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// ---- texts -----------------------------------------------------------------------------

const char* const kPaperNameKey = "ID_DINA4";
const char* const kPaperTypeKey = "ID_Photopapier_gl\xE4nzend";
const char* const kSeite = "Seite";
const char* const kDocLoading = "Dokument wird geladen";
const char* const kPageLoading = "Seitenlayout %d wird geladen";
const char* const kLinksLoading = "Picturelinks werden geladen";
const char* const kPicturesLoading = "Bilder werden geladen";
const char* const kDocSaving = "Dokument wird gespeichert";
const char* const kPageSaving = "Seite %d wird gespeichert";
const char* const kLinksSaving = "Picturelinks werden gespeichert";
const char* const kPicturesSaving = "Bilder werden gespeichert";

// Runs once during static initialisation, so every status and paper text has its default
// registered before Localized looks any of them up.
const bool kTextsRegistered = [] {
    RegisterDefaultStringKey(fromAnsi(kPaperNameKey), QStringLiteral("DIN A4"));
    RegisterDefaultStringKey(fromAnsi(kPaperTypeKey), fromAnsi("Photopapier gl\xE4nzend"));
    for (const char* t : {kSeite, kDocLoading, kPageLoading, kLinksLoading, kPicturesLoading, kDocSaving,
                          kPageSaving, kLinksSaving, kPicturesSaving})
        RegisterDefaultString(fromAnsi(t));
    return true;
}();

QString Localized(const char* Key)
{
    return LocalizedDefaultString(fromAnsi(Key));
}

// The localized status text with its number filled in (a text from a language
// file never goes through Format).
QString LocalizedWithNumber(const char* Key, int Number)
{
    // Each "%d" in the text is replaced, e.g. "Seite %d wird gespeichert" with 3 becomes "Seite 3
    // wird gespeichert".
    return Localized(Key).replace(QLatin1String("%d"), QString::number(Number));
}

void ShowStatus(const QString& Text)
{
    InfoAusgabe().ShowInfo(Text);
}

// Indexed by PrintSetting, so the order must match the stored numbers; entry 0 has no name.
const char* const kPrintSettingNames[PrintSettingCount] = {
    "",
    "PocketBooklet",
    "PhotoBook86",
    "10x15",
    "PhotoBook46",
    "PhotoBook85Randlos",
    "PhotoBook85Normal",
    "KalenderA4Randlos",
    "KalenderA5Randlos",
    "DINA4",
    "DINA4Randlos",
    "13x18",
    "Photobinding10x15",
    "PhotobookPro",
    "PhotobookProRandlos",
};

// Indexed by LayoutStil; the version-3 upgrade in LoadFromDataFile matches these names inside
// LayoutSubTyp, so renaming one changes how older files are read.
const char* const kLayoutStilNames[LayoutStilCount] = {
    "None",        "Tradition",  "Horizon",     "Verticon", "Fullicon",
    "Tradition R", "Horizon R",  "Verticon R",  "Spezial",  "OrvaneExtra",
};

const TTypeInfo& LayoutTypInfo()
{
    // The order of the names fixes each value's position in the enumeration and therefore in the
    // set, so reordering them changes what stored Layouttypen strings mean.
    static const TTypeInfo info = TTypeInfo::Enumeration(
        "TFBLayoutTyp",
        {"ltPhotoBook86", "ltPhotoBook85", "ltPhotoBook46", "ltPhotoBooklet43", "ltSingles10x15",
         "ltPhotoBook88", "ltPhotoBook85Randlos", "ltDINA4", "ltDINA4Randlos", "ltSingles13x18",
         "ltPhotoBookPro", "ltPhotoBookProRandlos"});
    return info;
}

const TTypeInfo& LayoutTypenInfo()
{
    static const TTypeInfo info = TTypeInfo::Set("TFBLayoutTypen", LayoutTypInfo());
    return info;
}

} // namespace

// ---- layout types and names -------------------------------------------------------------

AnsiString LayoutTypenToString(TFBLayoutTypen Value)
{
    // SetToString reads the set as two bytes, low byte first; e.g. 0x0102 becomes {0x02, 0x01}.
    const uint8_t bytes[2] = {uint8_t(Value & 0xFF), uint8_t(Value >> 8)};
    return SetToString(&LayoutTypenInfo(), bytes);
}

TFBLayoutTypen StringToLayoutTypen(const AnsiString& Text)
{
    uint8_t bytes[2] = {0, 0};
    StringToSet(Text, &LayoutTypenInfo(), bytes);
    // The two bytes are joined back in the same order, and masking with AllLayoutTypen drops any
    // bit that names no layout type.
    return TFBLayoutTypen((bytes[0] | (bytes[1] << 8)) & AllLayoutTypen);
}

AnsiString GetPrintSettingName(int PrintSetting)
{
    if (PrintSetting < 0 || PrintSetting >= PrintSettingCount)
        return AnsiString();
    return kPrintSettingNames[PrintSetting];
}

AnsiString GetLayoutStilName(int Stil)
{
    if (Stil < 0 || Stil >= LayoutStilCount)
        return AnsiString();
    return kLayoutStilNames[Stil];
}

// ---- owning lists ----------------------------------------------------------------------

template <class T>
TFBOwningList<T>::~TFBOwningList()
{
    // Destroys the items in the order that Clear uses.
    Clear();
}

template <class T>
void TFBOwningList<T>::CheckIndex(int Index, int Limit) const
{
    if (Index < 0 || Index >= Limit)
        throw EListError(SListIndexError, {QString::number(Index)});
}

template <class T>
int TFBOwningList<T>::Add(std::unique_ptr<T> Item)
{
    items_.push_back(std::move(Item));
    // The new item is always last, so its index is Count() - 1.
    return Count() - 1;
}

template <class T>
void TFBOwningList<T>::Clear()
{
    // Freed one by one from the end, so an item's destructor sees the others.
    while (!items_.empty()) {
        std::unique_ptr<T> last = std::move(items_.back());
        items_.pop_back();
    }
}

template <class T>
void TFBOwningList<T>::Delete(int Index)
{
    CheckIndex(Index, Count());
    // The item is moved out before the erase, so it is destroyed only after the list has stopped
    // holding it.
    std::unique_ptr<T> item = std::move(items_[size_t(Index)]);
    items_.erase(items_.begin() + Index);
}

template <class T>
std::unique_ptr<T> TFBOwningList<T>::Extract(T* Item)
{
    // Returns null when the item is not in the list; the caller then still does not own it.
    const int i = IndexOf(Item);
    if (i < 0)
        return nullptr;
    std::unique_ptr<T> item = std::move(items_[size_t(i)]);
    items_.erase(items_.begin() + i);
    return item;
}

template <class T>
T* TFBOwningList<T>::Get(int Index) const
{
    CheckIndex(Index, Count());
    return items_[size_t(Index)].get();
}

template <class T>
int TFBOwningList<T>::IndexOf(const T* Item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == Item)
            return int(i);
    return -1;
}

template <class T>
void TFBOwningList<T>::Insert(int Index, std::unique_ptr<T> Item)
{
    // The limit is Count() + 1, so Index == Count() appends; anything beyond that throws
    // EListError.
    CheckIndex(Index, Count() + 1);
    items_.insert(items_.begin() + Index, std::move(Item));
}

template <class T>
void TFBOwningList<T>::Move(int CurIndex, int NewIndex)
{
    // Moving an item onto its own place is a no-op even when the index is invalid.
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex, Count());
    CheckIndex(NewIndex, Count());
    std::unique_ptr<T> item = std::move(items_[size_t(CurIndex)]);
    items_.erase(items_.begin() + CurIndex);
    // NewIndex is applied to the shortened list, e.g. Move(0, 2) on [a, b, c] gives [b, c, a].
    items_.insert(items_.begin() + NewIndex, std::move(item));
}

template <class T>
int TFBOwningList<T>::Remove(T* Item)
{
    const int i = IndexOf(Item);
    if (i >= 0)
        Delete(i);
    // Returns the removed item's former index, or -1 when the item was not in the list and nothing
    // happened.
    return i;
}

// ---- document ---------------------------------------------------------------------------

TFBDocument::TFBDocument()
{
    Clear();
}

TFBDocument::~TFBDocument()
{
    // The links are released before the pages, so they are gone before any page or element is
    // destroyed.
    PictureLinks.clear();
    Pages.Clear();
}

// Resets every setting to a new document's values; these differ from LoadFromDataFile's defaults
// for absent keys (e.g. PageWidth 210 here but 148.5 there, ScreenMode 0 here but 1 there).
void TFBDocument::Clear()
{
    PictureLinks.clear();
    Pages.Clear();
    ScreenMode = 0;
    DocType = 0;
    PictureShadowsAllowed = true;
    Modified = false;
    PrintPaperName = kPaperNameKey;
    PrintPaperType = kPaperTypeKey;
    PageWidth = 210.0f;
    PageHeight = 297.0f;
    Stegbreite = 2.0f;
    Umschlagbreite = 4.0f;
    PrintPaperSize = 9;
    PrintPaperWidth = 210.0f;
    PrintPaperHeight = 297.0f;
    PrintSetting = 0;
    PicturesHaveShadows = true;
    PrintBorderless = false;
    DocVersion = 4;
    FileName.clear();
    Layouttypen = AllLayoutTypen;
    LayoutSubTyp.clear();
    LayoutStil = 0;
    ScreenQuerformatWinkel = 90.0f;
    BildManager().Clear();
    Holidays.Clear();
    Birthdays.Clear();
}

void TFBDocument::LoadFromDataFile(TCustomDataFile& DataFile)
{
    // Starts from a cleared document, so nothing from the previous document survives the load.
    Clear();
    ShowStatus(Localized(kDocLoading));
    const AnsiString doc = "Doc";
    const int32_t storedVersion = DataFile.ReadInteger(doc, "DocVersion", 0);
    DocVersion = storedVersion;
    PageWidth = ReadMM(DataFile, doc, "PageWidth", 148.5f, 1);
    PageHeight = ReadMM(DataFile, doc, "PageHeight", 210.0f, 1);
    Stegbreite = ReadMM(DataFile, doc, "Stegbreite", 2.0f, 0);
    Umschlagbreite = ReadMM(DataFile, doc, "Umschlagbreite", 4.0f, 0);
    PrintPaperName = DataFile.ReadString(doc, "PrintPaperName", kPaperNameKey);
    PrintPaperSize = DataFile.ReadInteger(doc, "PrintPaperSize", 9);
    PrintPaperWidth = ReadMM(DataFile, doc, "PrintPaperWidth", 210.0f, 1);
    PrintPaperHeight = ReadMM(DataFile, doc, "PrintPaperHeight", 297.0f, 1);
    // The fallback is the localized caption of the key set by Clear, whereas PrintPaperName falls
    // back to the key itself.
    PrintPaperType = DataFile.ReadString(doc, "PrintPaperType", GetPrintPaperTypeCaption());
    Dokumentname = DataFile.ReadString(doc, "Dokumentname", "");
    PicturesHaveShadows = DataFile.ReadBool(doc, "PicturesHaveShadows", true);
    PrintBorderless = DataFile.ReadBool(doc, "PrintBorderless", false);
    PictureShadowsAllowed = DataFile.ReadBool(doc, "PictureShadowsAllowed", true);
    ScreenMode = uint8_t(DataFile.ReadInteger(doc, "ScreenMode", 1));
    DocType = uint8_t(DataFile.ReadInteger(doc, "DocType", 1));
    PrintSetting = uint8_t(DataFile.ReadInteger(doc, "PrintSetting", 0));
    const AnsiString layouts = DataFile.ReadString(doc, "Layouttypen", "");
    // An empty or absent entry keeps AllLayoutTypen from Clear.
    if (!layouts.empty())
        Layouttypen = StringToLayoutTypen(layouts);
    LayoutSubTyp = DataFile.ReadString(doc, "LayoutSubTyp", "");
    LayoutStil = uint8_t(DataFile.ReadInteger(doc, "LayoutStil", 0));
    ScreenQuerformatWinkel = ReadAngle(DataFile, doc, "ScreenQuerformatWinkel", 90.0f);

    // The document's lists share the file's records: their counts are kept
    // within the records the file holds, so that loading stays linear in the
    // file's size whatever the counts say. Every page up to the count is read,
    // one whose section is missing as an empty page, and a document keeps at
    // least one page, as a file without pages opens as one empty page.
    int64_t budget = DataFile.RecordCount();
    // For example, a stored count of 0 is raised to 1, so the document opens with one empty page.
    const int pageCount = std::max(ReadStoredCount(DataFile, "Doc/Pages", 1, &budget), 1);
    for (int i = 0; i < pageCount; ++i) {
        ShowStatus(LocalizedWithNumber(kPageLoading, i + 1));
        auto page = std::make_unique<TFBPage>(this);
        TFBPage* p = page.get();
        // Each page joins Pages before it reads its data, so GetIndex and IsLeftPage already give
        // the page's real position while its elements load.
        Pages.Add(std::move(page));
        p->LoadFromDataFile(DataFile, "Doc/Pages/Page" + Num(i), &budget);
    }

    ShowStatus(Localized(kLinksLoading));
    const int linkCount = ReadStoredCount(DataFile, "Doc/PictureLinkList", 0, &budget);
    for (int i = 0; i < linkCount; ++i) {
        const AnsiString section = "Doc/PictureLinkList/Link" + Num(i);
        // A link that is not stored links nothing; the links after it are read.
        if (!StoredSectionExists(DataFile, section + "/List"))
            continue;
        auto link = std::make_unique<TFBPictureLink>(this);
        link->LoadFromDataFile(DataFile, section, &budget);
        PictureLinks.push_back(std::move(link));
    }

    ShowStatus(Localized(kPicturesLoading));
    // Runs after the pages and links are read, and Clear has already emptied the shared picture
    // manager beforehand.
    BildManager().LoadFromDataFile(DataFile, "BildManager");
    Holidays.LoadFromDataFile(DataFile, "Feiertage");
    Birthdays.LoadFromDataFile(DataFile, "Geburtstage");
    ShowStatus(QString());

    // Files older than version 2 get PrintSetting guessed from the document name: the first of the
    // three names found wins, and each number indexes kPrintSettingNames (2 is "PhotoBook86").
    if (storedVersion < 2) {
        if (Pos("Photobook", Dokumentname) > 0)
            PrintSetting = 2;
        else if (Pos("PocketBooklet", Dokumentname) > 0)
            PrintSetting = 1;
        else if (Pos("10x15", Dokumentname) > 0)
            PrintSetting = 3;
    }
    // Files older than version 3 take LayoutStil from the first style name, in table order and
    // skipping "None", that occurs within LayoutSubTyp; with no match it stays as read.
    if (storedVersion < 3) {
        for (int s = 1; s < LayoutStilCount; ++s)
            if (Pos(kLayoutStilNames[s], LayoutSubTyp) > 0) {
                LayoutStil = uint8_t(s);
                break;
            }
    }
    // Once the upgrades have run the document is current, so it is marked as version 4 and
    // unmodified.
    DocVersion = 4;
    Modified = false;
}

void TFBDocument::SaveToDataFile(TCustomDataFile& DataFile)
{
    ShowStatus(Localized(kDocSaving));
    const AnsiString doc = "Doc";
    DataFile.WriteInteger(doc, "DocVersion", DocVersion);
    WriteSingle(DataFile, doc, "PageWidth", PageWidth);
    WriteSingle(DataFile, doc, "PageHeight", PageHeight);
    WriteSingle(DataFile, doc, "Stegbreite", Stegbreite);
    WriteSingle(DataFile, doc, "Umschlagbreite", Umschlagbreite);
    DataFile.WriteString(doc, "PrintPaperName", PrintPaperName);
    DataFile.WriteInteger(doc, "PrintPaperSize", PrintPaperSize);
    WriteSingle(DataFile, doc, "PrintPaperWidth", PrintPaperWidth);
    WriteSingle(DataFile, doc, "PrintPaperHeight", PrintPaperHeight);
    DataFile.WriteString(doc, "PrintPaperType", PrintPaperType);
    DataFile.WriteString(doc, "Dokumentname", Dokumentname);
    DataFile.WriteBool(doc, "PicturesHaveShadows", PicturesHaveShadows);
    DataFile.WriteBool(doc, "PrintBorderless", PrintBorderless);
    DataFile.WriteBool(doc, "PictureShadowsAllowed", PictureShadowsAllowed);
    DataFile.WriteInteger(doc, "ScreenMode", ScreenMode);
    DataFile.WriteInteger(doc, "DocType", DocType);
    DataFile.WriteInteger(doc, "PrintSetting", PrintSetting);
    DataFile.WriteString(doc, "Layouttypen", LayoutTypenToString(Layouttypen));
    DataFile.WriteString(doc, "LayoutSubTyp", LayoutSubTyp);
    DataFile.WriteInteger(doc, "LayoutStil", LayoutStil);
    WriteSingle(DataFile, doc, "ScreenQuerformatWinkel", ScreenQuerformatWinkel);

    // The stored counts are what LoadFromDataFile reads back to know how many Page and Link
    // sections to visit.
    DataFile.WriteInteger("Doc/Pages", "Anzahl", Pages.Count());
    for (int i = 0; i < Pages.Count(); ++i) {
        ShowStatus(LocalizedWithNumber(kPageSaving, i + 1));
        Pages.GetPage(i)->SaveToDataFile(DataFile, "Doc/Pages/Page" + Num(i));
    }

    ShowStatus(Localized(kLinksSaving));
    DataFile.WriteInteger("Doc/PictureLinkList", "Anzahl", PictureLinkCount());
    for (int i = 0; i < PictureLinkCount(); ++i)
        PictureLinks[size_t(i)]->SaveToDataFile(DataFile, "Doc/PictureLinkList/Link" + Num(i));

    ShowStatus(Localized(kPicturesSaving));
    BildManager().SaveToDataFile(DataFile, "BildManager");
    Holidays.SaveToDataFile(DataFile, "Feiertage");
    Birthdays.SaveToDataFile(DataFile, "Geburtstage");
    ShowStatus(QString());
    // Modified is cleared only after all sections were written; if a write throws, the document
    // stays modified.
    Modified = false;
}

// Mode 0 shows one page per screen. Mode 1 puts page 0 alone on screen 0 and then pairs (1,2),
// (3,4) and so on, e.g. 4 pages give 3 screens. Mode 2 pairs (0,1), (2,3) and so on, e.g. 6 pages
// give 3.
int TFBDocument::GetScreenCount() const
{
    const int n = Pages.Count();
    switch (ScreenMode) {
    case 0: return n;
    case 1: return n / 2 + 1;
    case 2: return n / 2;
    default: return 0;
    }
}

int TFBDocument::GetLeftPageIndex(int ScreenIndex) const
{
    switch (ScreenMode) {
    case 0: return ScreenIndex;
    // In mode 1, screen 0 has left index -1, i.e. no left page; GetLeftPage turns that into null.
    case 1: return 2 * ScreenIndex - 1;
    case 2: return 2 * ScreenIndex;
    default: return 0;
    }
}

int TFBDocument::GetRightPageIndex(int ScreenIndex) const
{
    switch (ScreenMode) {
    case 0: return ScreenIndex;
    case 1: return 2 * ScreenIndex;
    case 2: return 2 * ScreenIndex + 1;
    default: return 0;
    }
}

TFBPage* TFBDocument::GetLeftPage(int ScreenIndex) const
{
    const int i = GetLeftPageIndex(ScreenIndex);
    // Indices outside Pages, such as -1 or the missing partner on the last screen, give null
    // instead of throwing.
    return i >= 0 && i < Pages.Count() ? Pages.GetPage(i) : nullptr;
}

TFBPage* TFBDocument::GetRightPage(int ScreenIndex) const
{
    const int i = GetRightPageIndex(ScreenIndex);
    return i >= 0 && i < Pages.Count() ? Pages.GetPage(i) : nullptr;
}

// Inverse of the left/right index mapping, e.g. in mode 1 pages 1 and 2 both map to screen 1; a
// page index of -1 gives 0 in modes 1 and 2.
int TFBDocument::ScreenIndexOfPage(int PageIndex) const
{
    switch (ScreenMode) {
    case 0: return PageIndex;
    case 1: return (PageIndex + 1) / 2;
    case 2: return PageIndex / 2;
    default: return 0;
    }
}

void TFBDocument::GetScreenSize(float& Width, float& Height) const
{
    switch (ScreenMode) {
    case 0:
        Width = PageWidth;
        Height = PageHeight;
        break;
    case 1:
        // Two pages, the gap between them, and a border all round; e.g. pages of 148.5 x 210 with
        // gap 2 and border 4 give 307 x 218.
        Width = 2 * PageWidth + Stegbreite + 2 * Umschlagbreite;
        Height = PageHeight + 2 * Umschlagbreite;
        break;
    case 2:
        Width = 2 * PageWidth;
        Height = PageHeight;
        break;
    default:
        Width = 10;
        Height = 10;
        break;
    }
}

uint8_t TFBDocument::GetScreenOrientation(int ScreenIndex) const
{
    // The left page decides; the right page is used only when there is no left page, as on screen
    // 0 in mode 1.
    if (const TFBPage* p = GetLeftPage(ScreenIndex))
        return p->Orientation;
    if (const TFBPage* p = GetRightPage(ScreenIndex))
        return p->Orientation;
    return 0;
}

void TFBDocument::SetScreenOrientation(int ScreenIndex, uint8_t Orientation)
{
    if (TFBPage* p = GetLeftPage(ScreenIndex))
        p->SetOrientation(Orientation);
    if (TFBPage* p = GetRightPage(ScreenIndex))
        p->SetOrientation(Orientation);
}

// Moves the origin from the screen's corner to the page's corner, using the same layout as
// GetScreenSize: in mode 1 the left page sits inside the border and the right page follows after
// PageWidth plus the gap.
void TFBDocument::TranslateToPage(TTransformation& Transformation, const TFBPage* Page) const
{
    if (!Page)
        return;
    const bool left = Page->IsLeftPage();
    if (ScreenMode == 1) {
        if (left)
            Transformation.Translate(Umschlagbreite, Umschlagbreite);
        else
            Transformation.Translate(PageWidth + Stegbreite + Umschlagbreite, Umschlagbreite);
    } else if (ScreenMode == 2 && !left) {
        Transformation.Translate(PageWidth, 0);
    }
}

AnsiString TFBDocument::GetScreenCaption(int ScreenIndex) const
{
    const AnsiString seite = toAnsi(Localized(kSeite));
    // In mode 1, screen 0 reads "Seite 1" and screen 1 reads "Seite 2 - 3"; a last screen whose
    // right page does not exist shows only its left number.
    if (ScreenMode == 1 || ScreenMode == 2) {
        const int l = GetLeftPageIndex(ScreenIndex);
        const int r = GetRightPageIndex(ScreenIndex);
        AnsiString numbers;
        if (l >= 0)
            numbers = IntToStr(l + 1);
        if (r != l && r < Pages.Count()) {
            if (!numbers.empty())
                numbers += " - ";
            numbers += IntToStr(r + 1);
        }
        return seite + " " + numbers;
    }
    // Calendar products name a screen by the month of its page's first calendar, and otherwise by
    // month ScreenIndex + 1.
    if (IsCalendarProduct()) {
        const TFBPage* p = ScreenIndex >= 0 && ScreenIndex < Pages.Count() ? Pages.GetPage(ScreenIndex)
                                                                           : nullptr;
        if (p && p->Calendars.Count() > 0)
            return GetMonthName(
                static_cast<TFBKalenderElement*>(p->Calendars.GetItem(0))->KalenderData->Monat());
        return GetMonthName(ScreenIndex + 1);
    }
    return seite + " " + IntToStr(ScreenIndex + 1);
}

bool TFBDocument::CanInsertScreen(int ScreenIndex) const
{
    if (IsCalendarProduct())
        return false;
    if (ScreenMode == 0)
        return true;
    // In paired modes neither the first nor the last screen may be inserted at or deleted; this
    // also keeps InsertScreen away from a left index of -1.
    if (ScreenMode == 1 || ScreenMode == 2)
        return ScreenIndex > 0 && ScreenIndex < GetScreenCount() - 1;
    return false;
}

bool TFBDocument::CanDeleteScreen(int ScreenIndex) const
{
    if (IsCalendarProduct())
        return false;
    if (ScreenMode == 0)
        return Pages.Count() > 1;
    if (ScreenMode == 1 || ScreenMode == 2)
        return ScreenIndex > 0 && ScreenIndex < GetScreenCount() - 1;
    return false;
}

void TFBDocument::InsertScreen(int AtScreen, int LikeScreen)
{
    // The new page takes only the orientation and the empty frames of the model page; it is blank
    // when no model page exists.
    auto pageLike = [this](const TFBPage* Like) {
        auto page = std::make_unique<TFBPage>(this);
        if (Like) {
            page->SetOrientation(Like->Orientation);
            page->CopyFramesFrom(*Like);
        }
        return page;
    };
    if (ScreenMode == 0) {
        const TFBPage* like =
            LikeScreen >= 0 && LikeScreen < Pages.Count() ? Pages.GetPage(LikeScreen) : nullptr;
        Pages.Insert(AtScreen, pageLike(like));
        return;
    }
    auto left = pageLike(GetLeftPage(LikeScreen));
    auto right = pageLike(GetRightPage(LikeScreen));
    const int at = GetLeftPageIndex(AtScreen);
    // A left index of -1 would make Insert throw EListError; the right page goes directly after
    // the left one.
    Pages.Insert(at, std::move(left));
    Pages.Insert(at + 1, std::move(right));
}

void TFBDocument::DeletePageIfPresent(int PageIndex)
{
    if (PageIndex >= 0 && PageIndex < Pages.Count())
        Pages.Delete(PageIndex);
}

void TFBDocument::DeleteScreen(int ScreenIndex)
{
    if (ScreenMode == 0) {
        DeletePageIfPresent(ScreenIndex);
    } else {
        const int l = GetLeftPageIndex(ScreenIndex);
        const int r = GetRightPageIndex(ScreenIndex);
        // The right page is deleted first because it has the higher index, so the left page's
        // index stays valid; l != r guards mode 0-style screens where both are the same page.
        DeletePageIfPresent(r);
        if (l != r)
            DeletePageIfPresent(l);
    }
    Modified = true;
}

void TFBDocument::MoveScreen(int FromScreen, int ToScreen)
{
    if (ScreenMode == 0) {
        Pages.Move(FromScreen, ToScreen);
        return;
    }
    TFBPage* right = GetRightPage(FromScreen);
    TFBPage* left = GetLeftPage(FromScreen);
    // Only complete pairs are moved; in mode 1, screen 0 and a last screen with one page stay
    // where they are.
    if (!right || !left)
        return;
    std::unique_ptr<TFBPage> r = Pages.Extract(right);
    std::unique_ptr<TFBPage> l = Pages.Extract(left);
    // Target indices are computed on the list without the two pages, e.g. mode 2 with 6 pages,
    // moving screen 0 to screen 2 gives pages [2,3,4,5,0,1].
    Pages.Insert(GetLeftPageIndex(ToScreen), std::move(l));
    Pages.Insert(GetRightPageIndex(ToScreen), std::move(r));
}

int TFBDocument::IndexOfPage(const TFBPage* Page) const
{
    return Pages.IndexOf(Page);
}

// Pages holding only empty picture frames count as unused; returns -1 when no page has content.
int TFBDocument::GetLastUsedPageIndex() const
{
    for (int i = Pages.Count() - 1; i >= 0; --i)
        if (Pages.GetPage(i)->HasContent())
            return i;
    return -1;
}

TFBPictureLink* TFBDocument::AddPictureLink()
{
    PictureLinks.push_back(std::make_unique<TFBPictureLink>(this));
    return PictureLinks.back().get();
}

void TFBDocument::RemovePictureLink(TFBPictureLink* Link)
{
    auto it = std::find_if(PictureLinks.begin(), PictureLinks.end(),
                           [Link](const auto& l) { return l.get() == Link; });
    // A link not owned by the document is cleared but not freed, since the document does not own
    // it.
    if (it == PictureLinks.end()) {
        if (Link)
            Link->Clear();
        return;
    }
    // Moved out before the erase, so the link is destroyed after it has left the list.
    std::unique_ptr<TFBPictureLink> link = std::move(*it);
    PictureLinks.erase(it);
}

TFBPictureLink* TFBDocument::GetPictureLink(int Index) const
{
    if (Index < 0 || Index >= PictureLinkCount())
        throw EListError(SListIndexError, {QString::number(Index)});
    return PictureLinks[size_t(Index)].get();
}

void TFBDocument::MoveElementToPage(TFBElement* Element, TFBPage* Page)
{
    const AnsiString error = "MoveElementToPage: el ist nicht zuordbar";
    if (!Element || !Element->Page || !Page)
        throw Exception(error);
    // The list is chosen by the element's class, so source and target are the same kind of list on
    // two pages.
    TFBElementList* from = Element->Page->ListFor(Element);
    TFBElementList* to = Page->ListFor(Element);
    if (!from || !to)
        throw Exception(error);
    // Extract returns null when the element is not actually in its page's list, e.g. when its Page
    // pointer is stale.
    std::unique_ptr<TFBElement> e = from->Extract(Element);
    if (!e)
        throw Exception(error);
    to->Add(std::move(e));
    // Page is updated only after the element sits in the new list, so a failure before this point
    // leaves the element on its old page.
    Element->Page = Page;
    Modified = true;
}

void TFBDocument::SetPictureShadows(bool Value)
{
    PictureShadowsAllowed = Value;
    PicturesHaveShadows = Value;
}

void TFBDocument::SetKalenderJahr(int Year)
{
    for (int i = 0; i < Pages.Count(); ++i) {
        const TFBElementList& cals = Pages.GetPage(i)->Calendars;
        for (int j = 0; j < cals.Count(); ++j)
            static_cast<TFBKalenderElement*>(cals.GetItem(j))->KalenderData->SetJahr(Year);
    }
}

// Data is serialized once into memory and read back into every calendar, giving each one a
// separate copy of the settings; each calendar's own month and year are saved before and restored
// after the load, so only its other settings change.
void TFBDocument::AssignKalenderDataToAll(const TKalenderData& Data)
{
    TMemoryStream stream;
    TMemoryDataFile file(stream);
    Data.SaveToDataFile(file, "data");
    for (int i = 0; i < Pages.Count(); ++i) {
        const TFBElementList& cals = Pages.GetPage(i)->Calendars;
        for (int j = 0; j < cals.Count(); ++j) {
            TKalenderData& d = *static_cast<TFBKalenderElement*>(cals.GetItem(j))->KalenderData;
            const int month = d.Monat();
            const int year = d.Jahr();
            d.LoadFromDataFile(file, "data");
            d.SetMonat(month);
            d.SetJahr(year);
        }
    }
}

namespace {

AnsiString CaptionOf(const AnsiString& Text)
{
    // Texts starting with "ID_" are treated as localization keys; any other text is returned as
    // typed.
    if (Text.compare(0, 3, "ID_") == 0)
        return toAnsi(LocalizedDefaultString(fromAnsi(Text)));
    return Text;
}

} // namespace

AnsiString TFBDocument::GetPrintPaperCaption() const
{
    return CaptionOf(PrintPaperName);
}

AnsiString TFBDocument::GetPrintPaperTypeCaption() const
{
    return CaptionOf(PrintPaperType);
}

// ---- page -------------------------------------------------------------------------------

TFBPage::TFBPage(TFBDocument* ADocument) : Document(ADocument) {}

TFBPage::~TFBPage()
{
    Elements.Clear();
    Calendars.Clear();
    Pictures.Clear();
}

namespace {

// The element a section describes, created but not yet read; null when its
// class name names no element class.
std::unique_ptr<TFBElement> CreateStoredElement(TCustomDataFile& DataFile, const AnsiString& Section,
                                                TFBPage* Page)
{
    // CreateElementByClassName returns null for any class name that is not a key in
    // ElementClasses, including the fallback used when the section has no Classname.
    return CreateElementByClassName(DataFile.ReadString(Section, "Classname", "##gg##"), Page);
}

// Maps each element list of a page to its section names; loading and saving walk the same table,
// so list order and keys stay paired. For example, page section "Doc/Pages/Page0" stores its first
// picture under "Doc/Pages/Page0/Piclist/Pic0".
struct TPageListKeys {
    TFBElementList TFBPage::*List;
    const char* Section;  // below the page section
    const char* Item;     // prefix of the element sections
};

const TPageListKeys kPageLists[3] = {
    {&TFBPage::Pictures, "/Piclist", "/Piclist/Pic"},
    {&TFBPage::Calendars, "/Kalenderlist", "/Kalenderlist/Kalender"},
    {&TFBPage::Elements, "/Elementlist", "/Elementlist/Element"},
};

} // namespace

void TFBPage::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section,
                               int64_t* CountBudget)
{
    Pictures.Clear();
    Calendars.Clear();
    Elements.Clear();
    Orientation = uint8_t(DataFile.ReadInteger(Section, "Seitenausrichtung", 0));
    PageColor = DataFile.ReadInteger(Section, "Seitenfarbe", 0xFFFFFF);
    for (const TPageListKeys& k : kPageLists) {
        TFBElementList& list = this->*k.List;
        // The shared budget keeps each list's count within the records the file still holds.
        const int n = ReadStoredCount(DataFile, Section + k.Section, 0, CountBudget);
        for (int i = 0; i < n; ++i) {
            // Skipped entries still advance i, so every later section is still read under its own
            // number.
            const AnsiString s = Section + k.Item + Num(i);
            std::unique_ptr<TFBElement> e = CreateStoredElement(DataFile, s, this);
            // Only an element of the list's own kind is kept, so that every
            // element of a list is of the class its users expect.
            if (!e || ListFor(e.get()) != &list)
                continue;
            e->LoadFromDataFile(DataFile, s);
            list.Add(std::move(e));
        }
    }
}

void TFBPage::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    DataFile.WriteInteger(Section, "Seitenausrichtung", Orientation);
    DataFile.WriteInteger(Section, "Seitenfarbe", PageColor);
    for (const TPageListKeys& k : kPageLists) {
        const TFBElementList& list = this->*k.List;
        DataFile.WriteInteger(Section + k.Section, "Anzahl", list.Count());
        for (int i = 0; i < list.Count(); ++i)
            list.GetItem(i)->SaveToDataFile(DataFile, Section + k.Item + Num(i));
    }
}

// Returns a new element that belongs to no list of this page, or null for an unknown class; the
// caller decides where it goes.
std::unique_ptr<TFBElement> TFBPage::LoadElement(TCustomDataFile& DataFile, const AnsiString& Section)
{
    std::unique_ptr<TFBElement> e = CreateStoredElement(DataFile, Section, this);
    if (e)
        e->LoadFromDataFile(DataFile, Section);
    return e;
}

int TFBPage::GetIndex() const
{
    // Returns -1 when the page has no document or is not, or not yet, in its Pages list.
    return Document ? Document->IndexOfPage(this) : -1;
}

int TFBPage::GetScreenIndex() const
{
    return Document ? Document->ScreenIndexOfPage(GetIndex()) : 0;
}

bool TFBPage::IsLeftPage() const
{
    const int i = GetIndex();
    if (i < 0)
        return false;
    switch (Document->ScreenMode) {
    // In mode 1 odd indices are left pages because page 0 stands alone on the right of screen 0;
    // in mode 2 even indices are left. Mode 0 has no left pages.
    case 1: return i % 2 == 1;
    case 2: return i % 2 == 0;
    default: return false;
    }
}

bool TFBPage::HasContent() const
{
    if (Calendars.Count() > 0 || Elements.Count() > 0)
        return true;
    // A picture frame counts as content only once it holds a picture.
    for (int i = 0; i < Pictures.Count(); ++i)
        if (static_cast<TFBPictureElement*>(Pictures.GetItem(i))->HasPicture())
            return true;
    return false;
}

// Copies only the frame geometry of pictures and calendars (centre and size, not angle); the new
// frames have no picture or calendar data of their own, and other elements are not copied.
void TFBPage::CopyFramesFrom(const TFBPage& Source)
{
    Pictures.Clear();
    Calendars.Clear();
    Elements.Clear();
    auto copyGeometry = [](TFBElement& To, const TFBElement& From) {
        To.CenterX = From.CenterX;
        To.CenterY = From.CenterY;
        To.Width = From.Width;
        To.Height = From.Height;
    };
    for (int i = 0; i < Source.Pictures.Count(); ++i) {
        auto frame = std::make_unique<TFBPictureElement>(this);
        copyGeometry(*frame, *Source.Pictures.GetItem(i));
        Pictures.Add(std::move(frame));
    }
    for (int i = 0; i < Source.Calendars.Count(); ++i) {
        auto cal = std::make_unique<TFBKalenderElement>(this);
        copyGeometry(*cal, *Source.Calendars.GetItem(i));
        Calendars.Add(std::move(cal));
    }
}

// Lists are searched in the order Elements, Calendars, Pictures, and each from its last item to
// its first, so the first hit comes from the earliest selected list and the highest index in it.
TFBElement* TFBPage::FindElementAt(float X, float Y, int Flags) const
{
    TTransformation t;
    auto search = [&](const TFBElementList& List) -> TFBElement* {
        for (int i = List.Count() - 1; i >= 0; --i) {
            TFBElement* e = List.GetItem(i);
            t.SetIdentity();
            t.Translate(e->CenterX, e->CenterY);
            t.Rotate(e->Angle);
            float lx, ly;
            // Undoing the element's translation and rotation turns the point into coordinates
            // centred on the element, which ContainsPoint expects.
            t.InverseTransform(X, Y, lx, ly);
            if (e->ContainsPoint(lx, ly))
                return e;
        }
        return nullptr;
    };
    TFBElement* hit = nullptr;
    if (Flags & feaElements)
        hit = search(Elements);
    if (!hit && (Flags & feaCalendars))
        hit = search(Calendars);
    if (!hit && (Flags & feaPictures))
        hit = search(Pictures);
    return hit;
}

TFBElementList* TFBPage::ListFor(const TFBElement* Element)
{
    // The picture and calendar tests run before the sizeable test, so those kinds keep their own
    // lists whatever else they derive from. A plain TFBElement matches none of them and gets null,
    // which is why page loading skips such elements.
    if (dynamic_cast<const TFBPictureElement*>(Element))
        return &Pictures;
    if (dynamic_cast<const TFBKalenderElement*>(Element))
        return &Calendars;
    if (dynamic_cast<const TFBSizeableElement*>(Element))
        return &Elements;
    return nullptr;
}

// ---- element base -----------------------------------------------------------------------

TFBElement::TFBElement(TFBPage* APage) : Page(APage) {}

TFBElement::~TFBElement() = default;

void TFBElement::Draw(TDrawContext&, uint8_t) {}

void TFBElement::SaveGeometry(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    WriteSingle(DataFile, Section, "CenterX", CenterX);
    WriteSingle(DataFile, Section, "CenterY", CenterY);
    WriteSingle(DataFile, Section, "Width", Width);
    WriteSingle(DataFile, Section, "Height", Height);
    WriteSingle(DataFile, Section, "Angle", Angle);
}

void TFBElement::LoadGeometry(TCustomDataFile& DataFile, const AnsiString& Section)
{
    CenterX = ReadMM(DataFile, Section, "CenterX", 10);
    CenterY = ReadMM(DataFile, Section, "CenterY", 10);
    Width = ReadMM(DataFile, Section, "Width", 10, 0);
    Height = ReadMM(DataFile, Section, "Height", 10, 0);
    Angle = ReadAngle(DataFile, Section, "Angle", 0);
}

void TFBElement::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    DataFile.WriteString(Section, "Classname", ClassName());
    SaveGeometry(DataFile, Section);
}

void TFBElement::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    LoadGeometry(DataFile, Section);
}

void TFBElement::SaveClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    DataFile.WriteString(Section, "Classname", ClassName());
}

void TFBElement::LoadClipboardData(TCustomDataFile&, const AnsiString&) {}

int TFBElement::IndexInPage() const
{
    if (!Page)
        return -1;
    const TFBElementList* list = Page->ListFor(this);
    return list ? list->IndexOf(this) : -1;
}

bool TFBElement::HasShadow() const
{
    return false;
}

// Expects element-local coordinates, the origin being the centre; all four edges count as inside.
bool TFBElement::ContainsPoint(float X, float Y)
{
    return -Width / 2 <= X && X <= Width / 2 && -Height / 2 <= Y && Y <= Height / 2;
}

TRectF TFBElement::GetBoundingRect() const
{
    // Angles of 0 and 180 need no corner rotation. Otherwise the four corners are rotated by Angle
    // in degrees around the centre and joined; e.g. a 20 x 10 element at 90 degrees spans about 10
    // wide and 20 high.
    if (Angle == 0 || Angle == 180)
        return TRectF{GetLeft(), GetTop(), GetRight(), GetBottom()};
    const double a = double(Angle) * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const float hw = Width / 2, hh = Height / 2;
    TRectF r{};
    bool first = true;
    for (const auto& [x, y] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
        const float px = float(CenterX + x * c - y * s);
        const float py = float(CenterY + x * s + y * c);
        if (first) {
            r = TRectF{px, py, px, py};
            first = false;
        } else {
            r = UnionRectF(r, TRectF{px, py, px, py});
        }
    }
    return r;
}

void TFBElement::GetBoundingSize(float& W, float& H) const
{
    const TRectF r = GetBoundingRect();
    W = r.Right - r.Left;
    H = r.Bottom - r.Top;
}

TFBDocument* TFBElement::GetDocument() const
{
    return Page ? Page->Document : nullptr;
}

namespace {

template <class T>
std::unique_ptr<TFBElement> MakeElement(TFBPage* Page)
{
    return std::make_unique<T>(Page);
}

using TElementFactory = std::unique_ptr<TFBElement> (*)(TFBPage*);

// Built on first use; the keys are the names SaveToDataFile writes under "Classname", so a class
// that is absent here cannot be loaded again.
const std::map<std::string, TElementFactory>& ElementClasses()
{
    static const std::map<std::string, TElementFactory> classes = {
        {TFBElement::StaticClassName(), &MakeElement<TFBElement>},
        {TFBPictureElement::StaticClassName(), &MakeElement<TFBPictureElement>},
        {TFBSizeableElement::StaticClassName(), &MakeElement<TFBSizeableElement>},
        {TFBKalenderElement::StaticClassName(), &MakeElement<TFBKalenderElement>},
        {TFBTextElement::StaticClassName(), &MakeElement<TFBTextElement>},
        {TFBClipartElement::StaticClassName(), &MakeElement<TFBClipartElement>},
    };
    return classes;
}

} // namespace

std::unique_ptr<TFBElement> CreateElementByClassName(const AnsiString& ClassName, TFBPage* Page)
{
    const auto& classes = ElementClasses();
    const auto it = classes.find(ClassName);
    return it == classes.end() ? nullptr : it->second(Page);
}

// ---- sizeable element -------------------------------------------------------------------

void TFBSizeableElement::SaveClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    DataFile.WriteString(Section, "Classname", ClassName());
    SaveGeometry(DataFile, Section);
    // Records whether the element sat on a left page; LoadClipboardData does not read it back.
    DataFile.WriteBool(Section, "IsLeftPage", Page && Page->IsLeftPage());
}

// Reads only the geometry; the class name is read by whoever creates the element.
void TFBSizeableElement::LoadClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    LoadGeometry(DataFile, Section);
}

// ---- text element -----------------------------------------------------------------------

namespace {

constexpr float kShadowPixelsPerMM = 5.905512f;  // 150 dpi

} // namespace

TFBTextElement::TFBTextElement(TFBPage* APage)
    : TFBSizeableElement(APage), Drawer(std::make_unique<TRTFDrawer>())
{
    // Any change of the text marks the shadow for redrawing on the next Draw.
    Drawer->OnChange = [this](TObject* Sender) { OnDrawerChange(Sender); };
}

TFBTextElement::~TFBTextElement()
{
    // Detaches the callback before Drawer is destroyed with the members, so the drawer can no
    // longer call into an element that is being destroyed.
    Drawer->OnChange = nullptr;
}

void TFBTextElement::OnDrawerChange(TObject*)
{
    ShadowDirty = true;
}

// Switching the shadow off frees the bitmap; switching it on creates the bitmap if needed and
// forces it to be redrawn.
void TFBTextElement::SetHasShadow(bool Value)
{
    FHasShadow = Value;
    if (!Value) {
        Shadow.reset();
        return;
    }
    if (!Shadow)
        Shadow = std::make_unique<TShadowBitmap>();
    ShadowDirty = true;
}

void TFBTextElement::SetHorzAlign(uint8_t Value)
{
    HorzAlign = Value;
    ShadowDirty = true;
}

void TFBTextElement::SetVertAlign(uint8_t Value)
{
    VertAlign = Value;
    ShadowDirty = true;
}

// Renders the text once into a half-transparent bitmap 1 mm larger on every side and blurs it. At
// the pixels-per-mm scale a 50 mm wide text gives a 52 mm area of 307 pixels, with at least 10
// pixels per side. The stored sizes let Draw notice when the element has been resized.
void TFBTextElement::MakeShadow()
{
    if (!Shadow)
        return;
    ShadowDirty = false;
    ShadowWidth = Width;
    ShadowHeight = Height;
    ShadowAreaWidth = Width + 2;
    ShadowAreaHeight = Height + 2;
    Shadow->SetSize(std::max<int>(10, Round32(ShadowAreaWidth * kShadowPixelsPerMM)),
                    std::max<int>(10, Round32(ShadowAreaHeight * kShadowPixelsPerMM)));
    {
        TBitmapDrawContext dc(*Shadow);
        dc.Transformation->ScaleUniform(kShadowPixelsPerMM);
        Shadow->Clear();
        Shadow->SetTransparency(50);
        dc.ClipRect(0, 0, ShadowAreaWidth, ShadowAreaHeight, 5);
        Drawer->Draw(dc, HorzAlign, ShadowAreaWidth / 2, ShadowAreaHeight / 2, Width, Height, VertAlign);
        dc.RestoreClip();
    }
    Shadow->Blur(0, 1.5f);
}

void TFBTextElement::Draw(TDrawContext& DC, uint8_t)
{
    if (FHasShadow && Shadow) {
        // A resize since the last MakeShadow makes the bitmap stale, even though no text change
        // was reported.
        if (Width != ShadowWidth || Height != ShadowHeight)
            ShadowDirty = true;
        if (ShadowDirty)
            MakeShadow();
        TTransformationScope scope(*DC.Transformation);
        // The shadow is drawn 0.5 mm right and down of the text and is rotated with it.
        DC.Transformation->Translate(CenterX + 0.5f, CenterY + 0.5f);
        DC.Transformation->Rotate(Angle);
        Shadow->Draw(DC, -ShadowAreaWidth / 2, -ShadowAreaHeight / 2, ShadowAreaWidth, ShadowAreaHeight);
    }
    // A clear brush keeps the text from filling its background; every path, including an
    // exception, sets the brush back to solid.
    DC.GetBrush().SetStyle(bsClear);
    {
        TTransformationScope scope(*DC.Transformation);
        DC.Transformation->Translate(CenterX, CenterY);
        DC.Transformation->Rotate(Angle);
        const float w = Width / 2, h = Height / 2;
        TRect visible;
        // The text is drawn only when its rotated box overlaps the device area.
        if (IntersectRect(visible, DC.Transformation->TransformBounds(-w, -h, w, h), DC.DeviceBounds)) {
            DC.ClipRect(-w, -h, w, h, 1);
            try {
                Drawer->Draw(DC, HorzAlign, 0, 0, Width, Height, VertAlign);
            } catch (...) {
                DC.RestoreClip();
                DC.GetBrush().SetStyle(bsSolid);
                throw;
            }
            DC.RestoreClip();
        }
    }
    DC.GetBrush().SetStyle(bsSolid);
}

void TFBTextElement::SaveTextKeys(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    DataFile.WriteString(Section, "RTF", Drawer->RTFText());
    DataFile.WriteBool(Section, "HasShadow", FHasShadow);
    DataFile.WriteInteger(Section, "HorzAlign", HorzAlign);
    DataFile.WriteInteger(Section, "VertAlign", VertAlign);
}

void TFBTextElement::LoadTextKeys(TCustomDataFile& DataFile, const AnsiString& Section)
{
    Drawer->SetRTFText(DataFile.ReadString(Section, "RTF", ""));
    SetHasShadow(DataFile.ReadBool(Section, "HasShadow", false));
    if (FHasShadow)
        ShadowDirty = true;
    HorzAlign = uint8_t(DataFile.ReadInteger(Section, "HorzAlign", 0));
    VertAlign = uint8_t(DataFile.ReadInteger(Section, "VertAlign", 0));
}

void TFBTextElement::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::SaveToDataFile(DataFile, Section);
    SaveTextKeys(DataFile, Section);
}

void TFBTextElement::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::LoadFromDataFile(DataFile, Section);
    LoadTextKeys(DataFile, Section);
}

void TFBTextElement::SaveClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBSizeableElement::SaveClipboardData(DataFile, Section);
    SaveTextKeys(DataFile, Section);
}

void TFBTextElement::LoadClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBSizeableElement::LoadClipboardData(DataFile, Section);
    LoadTextKeys(DataFile, Section);
}

// ---- clip-art element -------------------------------------------------------------------

TFBClipartElement::TFBClipartElement(TFBPage* APage) : TFBSizeableElement(APage) {}

TFBClipartElement::~TFBClipartElement()
{
    SetRefIndex(-1);
}

// The new reference is taken before the old one is released, so setting the same index again does
// not release it first; -1 is passed to the picture manager like any other index.
void TFBClipartElement::SetRefIndex(int32_t Value)
{
    const int32_t old = RefIndex;
    RefIndex = Value;
    BildManager().IncRefCount(Value);
    BildManager().Release(old);
}

void TFBClipartElement::LoadFromFile(const QString& FileName)
{
    // The old picture is released first; RefIndex then takes the index returned by AddFile.
    SetRefIndex(-1);
    RefIndex = BildManager().AddFile(FileName);
    const TBildManagerListItem* item = BildManager().FindItem(RefIndex);
    const TFBDocument* doc = GetDocument();
    if (!item || item->PicWidth <= 0 || item->PicHeight <= 0)
        return;  // no picture: the size stays
    const float w = item->PicWidth, h = item->PicHeight;
    // Without a document, the size treats the picture as 300 pixels per 25.4 mm, e.g. 600 pixels
    // become 50.8 mm.
    Width = w / 300.0f * 25.4f;
    Height = h / 300.0f * 25.4f;
    if (!doc)
        return;
    // With a document, the picture gets half the page width at its own aspect ratio, limited to
    // half the page height. On a 210 x 297 page, 3000 x 2000 pixels give 105 x 70, while 1000 x
    // 4000 pixels give 37.125 x 148.5.
    Width = doc->PageWidth / 2;
    Height = h * Width / w;
    if (Height > doc->PageHeight / 2) {
        Height = doc->PageHeight / 2;
        Width = w * Height / h;
    }
}

void TFBClipartElement::Draw(TDrawContext& DC, uint8_t)
{
    if (RefIndex == -1)
        return;
    const QImage* bmp = BildManager().GetFullBitmap(RefIndex);
    if (!bmp || bmp->isNull())
        return;
    DC.DrawImageGDIPlus(*bmp, CenterX, CenterY, Width, Height, Angle, 0, 0, bmp->width(),
                        bmp->height());
}

// Transparent pixels let clicks pass through. Without a picture, a positive size or an alpha
// channel, the rectangle test alone decides.
bool TFBClipartElement::ContainsPoint(float X, float Y)
{
    if (!TFBElement::ContainsPoint(X, Y))
        return false;
    if (RefIndex == -1 || Width <= 0 || Height <= 0)
        return true;
    const QImage* bmp = BildManager().GetFullBitmap(RefIndex);
    if (!bmp || bmp->isNull() || !bmp->hasAlphaChannel())
        return true;
    const int bw = bmp->width(), bh = bmp->height();
    // A point on the right or bottom edge addresses the last column or row.
    const int px = std::clamp(Round32(bw * (Width / 2 + X) / Width), 0, bw - 1);
    const int py = std::clamp(Round32(bh * (Height / 2 + Y) / Height), 0, bh - 1);
    return qAlpha(bmp->pixel(px, py)) >= 129;
}

void TFBClipartElement::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::SaveToDataFile(DataFile, Section);
    DataFile.WriteInteger(Section, "RefIndex", RefIndex);
}

void TFBClipartElement::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::LoadFromDataFile(DataFile, Section);
    // The index is taken as stored, without going through SetRefIndex.
    RefIndex = DataFile.ReadInteger(Section, "RefIndex", -1);
}

void TFBClipartElement::SaveClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBSizeableElement::SaveClipboardData(DataFile, Section);
    // A copy of the picture itself goes along, so pasting into another document can add it to that
    // document's picture manager.
    if (RefIndex != -1)
        BildManager().SaveItemCopy(DataFile, Section, RefIndex);
}

void TFBClipartElement::LoadClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBSizeableElement::LoadClipboardData(DataFile, Section);
    // Releases the current picture first; if no picture copy was stored, the element is left
    // without one.
    SetRefIndex(-1);
    if (HasPictureCopy(DataFile, Section))
        RefIndex = BildManager().AddCopyFromDataFile(DataFile, Section);
}

// ---- calendar element -------------------------------------------------------------------

TFBKalenderElement::TFBKalenderElement(TFBPage* APage)
    : TFBElement(APage), KalenderData(std::make_unique<TKalenderData>())
{
    // A painter is made only when the page already belongs to a document, since it needs the
    // document's holidays and birthdays.
    MakePainter(0);
}

TFBKalenderElement::~TFBKalenderElement() = default;

void TFBKalenderElement::MakePainter(uint8_t Typ)
{
    Painter.reset();
    if (TFBDocument* doc = GetDocument())
        Painter = CreateKalenderPainter(Typ, *KalenderData, doc->Holidays, doc->Birthdays);
}

void TFBKalenderElement::Draw(TDrawContext& DC, uint8_t)
{
    // The painter is rebuilt on every draw from the current type, so a changed calendar type shows
    // on the next paint; without a document nothing is painted.
    MakePainter(KalenderData->Typ);
    if (Painter)
        Painter->Paint(DC, CenterX - Width / 2, CenterY - Height / 2, Width, Height);
}

void TFBKalenderElement::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::SaveToDataFile(DataFile, Section);
    KalenderData->SaveToDataFile(DataFile, Section + "/KalenderData");
}

void TFBKalenderElement::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::LoadFromDataFile(DataFile, Section);
    KalenderData->LoadFromDataFile(DataFile, Section + "/KalenderData");
}

void TFBKalenderElement::SaveClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::SaveClipboardData(DataFile, Section);
    KalenderData->SaveToDataFile(DataFile, Section + "/KalenderData");
}

void TFBKalenderElement::LoadClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    // Only the calendar data is read here; geometry and class name are not read from the clipboard
    // section.
    KalenderData->LoadFromDataFile(DataFile, Section + "/KalenderData");
}

// The list's member functions are defined in this file, so both list types used by pages and the
// document are instantiated here.
template class TFBOwningList<TFBElement>;
template class TFBOwningList<TFBPage>;
