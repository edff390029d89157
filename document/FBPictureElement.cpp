/*
 * A picture frame on a page that holds one counted reference (RefIndex) into the shared picture
 * manager, plus a zoom, a pan offset and a border, and draws the matching part of that picture.
 * Every setter and picture operation ends in UpdateLink. For a frame in a TFBPictureLink, that
 * call copies the frame's picture and view values onto the other frames in the link, so all of
 * them show one picture. GetSourceRect maps the frame, or its share of the linked frames' joint
 * rectangle, into picture pixels, and Draw and GetResolutionDpi build on it. The link remembers
 * its frames as page and picture indexes when saved.
 */
#include "FBPictureElement.h"
#include "Consts.h"

#include "FBDocumentSupport.h"
#include "uDataFile.h"
#include "uDrawContext.h"
#include "uFotobuchBildManager.h"
#include "uHSLUtil.h"
#include "uTransformation.h"

#include <algorithm>
#include <cmath>

// ---- picture element --------------------------------------------------------------------

TFBPictureElement::TFBPictureElement(TFBPage* APage) : TFBElement(APage) {}

// The frame's own reference goes back to the manager here, so the picture is dropped once no other
// frame holds it.
TFBPictureElement::~TFBPictureElement()
{
    // The link goes with any of its frames.
    if (Link) {
        // With a document, the link is handed to it; without one, only the frames' pointers back
        // to this link are cleared.
        if (Link->Document)
            Link->Document->RemovePictureLink(Link);
        else
            Link->Clear();
    }
    if (RefIndex != -1)
        BildManager().Release(RefIndex);
}

void TFBPictureElement::UpdateLink()
{
    if (Link)
        Link->UpdateLinkedElements(this);
}

// A frame that holds nothing uses -1, which IncRefCount cannot find and Release ignores.
void TFBPictureElement::SetRefIndex(int32_t Value)
{
    const int32_t old = RefIndex;
    RefIndex = Value;
    // The new count rises before the old one falls, so setting the same index again never lets the
    // count reach zero and erase the entry.
    BildManager().IncRefCount(Value);
    BildManager().Release(old);
}

void TFBPictureElement::SetZoom(float Value)
{
    // Offsets run from 0 to 1 and place the visible part within the spare picture: 0.5 centres it.
    // Zoom runs from 1 to 4.
    Zoom = ClampSingle(Value, 1.0f, 4.0f);
    UpdateLink();
}

void TFBPictureElement::SetOffsetX(float Value)
{
    OffsetX = ClampSingle(Value, 0.0f, 1.0f);
    UpdateLink();
}

void TFBPictureElement::SetOffsetY(float Value)
{
    OffsetY = ClampSingle(Value, 0.0f, 1.0f);
    UpdateLink();
}

void TFBPictureElement::SetBorderWidth(float Value)
{
    BorderWidth = Value;
    UpdateLink();
}

void TFBPictureElement::SetBorderColor(TColor Value)
{
    BorderColor = Value;
    UpdateLink();
}

void TFBPictureElement::LoadPictureFromFile(const QString& FileName)
{
    // Read first: a file that holds no picture leaves the frame as it was.
    const int32_t added = BildManager().AddFile(FileName);
    // If AddFile throws for a file it cannot load, this point is never reached and the frame keeps
    // its old picture and view.
    OffsetX = 0.5f;
    OffsetY = 0.5f;
    Zoom = 1.0f;
    SetRefIndex(-1);
    // AddFile has already counted this reference, with a count of 1 for a new entry or one more
    // for a file already held, so the index is stored directly rather than through SetRefIndex.
    RefIndex = added;
    CanZoomAndTrack = true;
    UpdateLink();
}

void TFBPictureElement::FillWithColor(TColor Color)
{
    ClearPicture();
    // A 48x48 solid bitmap is enough to show a plain colour. Panning or zooming it would change
    // nothing, so CanZoomAndTrack is turned off.
    auto bitmap = std::make_unique<QImage>(48, 48, QImage::Format_RGB32);
    QColor c = toQColor(ColorToRGB(Color));
    c.setAlpha(255);
    bitmap->fill(c);
    SetRefIndex(-1);
    RefIndex = BildManager().AddBitmap(std::move(bitmap));
    CanZoomAndTrack = false;
    UpdateLink();
}

void TFBPictureElement::ClearPicture()
{
    // An empty frame returns early, so linked frames are not updated for nothing.
    if (RefIndex == -1)
        return;
    BildManager().Release(RefIndex);
    RefIndex = -1;
    CanZoomAndTrack = true;
    UpdateLink();
}

void TFBPictureElement::AssignPicture(const TFBPictureElement& Source)
{
    // The setters below clamp their values, and each one pushes the values to linked frames.
    SetRefIndex(Source.RefIndex);
    CanZoomAndTrack = Source.CanZoomAndTrack;
    SetOffsetX(Source.OffsetX);
    SetOffsetY(Source.OffsetY);
    SetZoom(Source.Zoom);
}

void TFBPictureElement::SwapPicture(TFBPictureElement& Other)
{
    // Each reference only changes owner, so the reference counts stay as they are. The border
    // stays with its frame.
    std::swap(RefIndex, Other.RefIndex);
    std::swap(CanZoomAndTrack, Other.CanZoomAndTrack);
    std::swap(OffsetX, Other.OffsetX);
    std::swap(OffsetY, Other.OffsetY);
    std::swap(Zoom, Other.Zoom);
    UpdateLink();
    Other.UpdateLink();
}

void TFBPictureElement::RotatePicture(int Direction)
{
    if (!HasPicture())
        return;
    // A shared picture, one with a count above 1, is first cloned under a new number, so the turn
    // reaches only this frame and its link.
    RefIndex = BildManager().MakePrivate(RefIndex);
    BildManager().RotatePicture(RefIndex, Direction);
    UpdateLink();
}

QImage* TFBPictureElement::GetBitmap() const
{
    return HasPicture() ? BildManager().GetFullBitmap(RefIndex) : nullptr;
}

namespace {

// The largest part of a bw x bh picture with the aspect AW : AH, divided by Zoom.
void VisiblePart(double bw, double bh, double AW, double AH, double Zoom, double& vw, double& vh)
{
    // Example: a 4000x3000 picture and a square frame give vw=4000 and vh=4000. That is taller
    // than 3000, so the part becomes 3000x3000, and at zoom 2 it is 1500x1500.
    vw = bw;
    vh = AH * vw / AW;
    if (bh < vh) {
        vh = bh;
        vw = AW * vh / AH;
    }
    vw /= Zoom;
    vh /= Zoom;
}

} // namespace

// Mode 0 measures on the full bitmap and any other mode on the preview. A frame that is empty or
// has no area gets an empty rectangle.
void TFBPictureElement::GetSourceRect(uint8_t Mode, TRect& Rect) const
{
    Rect = TRect{};
    if (!HasPicture() || Width <= 0 || Height <= 0)
        return;
    const QImage* bmp = Mode == 0 ? BildManager().GetFullBitmap(RefIndex)
                                  : BildManager().GetPreviewBitmap(RefIndex);
    if (!bmp || bmp->isNull())
        return;
    const double bw = bmp->width(), bh = bmp->height();
    const double zoom = std::max(1.0f, Zoom);
    double vw, vh;
    TRectF linked{};
    if (Link)
        Link->GetLinkedRect(this, linked);
    const double lw = double(linked.Right) - linked.Left, lh = double(linked.Bottom) - linked.Top;
    // For an unlinked frame, or a link without area, the visible part follows the frame's own
    // aspect and is placed by the offsets.
    if (!Link || lw <= 0 || lh <= 0) {
        VisiblePart(bw, bh, Width, Height, zoom, vw, vh);
        Rect.Left = Round32((bw - vw) * OffsetX);
        Rect.Top = Round32((bh - vh) * OffsetY);
        Rect.Right = Rect.Left + Round32(vw);
        Rect.Bottom = Rect.Top + Round32(vh);
    } else {
        // For a linked frame, the visible part is fitted to the joint rectangle, and this frame's
        // edges are mapped linearly into it. Example: in a joint rectangle 0..200 wide, a frame at
        // 100..200 gets the right half of sl..sr.
        VisiblePart(bw, bh, lw, lh, zoom, vw, vh);
        const double sl = (bw - vw) * OffsetX, st = (bh - vh) * OffsetY;
        const double sr = sl + vw, sb = st + vh;
        auto mapX = [&](float x) { return Round32((x - linked.Left) / lw * (sr - sl) + sl); };
        auto mapY = [&](float y) { return Round32((y - linked.Top) / lh * (sb - st) + st); };
        Rect.Left = mapX(GetLeft());
        Rect.Top = mapY(GetTop());
        Rect.Right = mapX(GetRight());
        Rect.Bottom = mapY(GetBottom());
    }
    // Rounding can step one pixel outside the bitmap, so the rectangle is kept within it.
    Rect.Left = std::max(Rect.Left, 0);
    Rect.Top = std::max(Rect.Top, 0);
    Rect.Right = std::min(Rect.Right, int32_t(bw));
    Rect.Bottom = std::min(Rect.Bottom, int32_t(bh));
}

int TFBPictureElement::GetResolutionDpi() const
{
    if (!HasPicture() || Width <= 0 || Height <= 0)
        return 0;
    TRect r;
    GetSourceRect(0, r);
    // The frame size is taken in millimetres, and the longer side is measured. Example: 2000
    // pixels across 100 mm is 3.94 inches, about 508 dpi.
    if (Width > Height)
        return Round32(r.Width() / (Width / 25.4));
    return Round32(r.Height() / (Height / 25.4));
}

int TFBPictureElement::GetPictureAngle() const
{
    // Only a page with a non-zero Orientation gets the document's screen angle. The filter dialogs
    // use this angle to show the picture turned.
    if (!Page || Page->Orientation == 0 || !Page->Document)
        return 0;
    return Round32(Page->Document->ScreenQuerformatWinkel);
}

TFBPictureElement* TFBPictureElement::GetNextPictureElement() const
{
    if (!Page)
        return nullptr;
    const int i = Page->Pictures.IndexOf(this);
    // The next frame on the same page comes first. Otherwise it is the first frame on the next
    // page that has any.
    if (i >= 0 && i + 1 < Page->Pictures.Count())
        return static_cast<TFBPictureElement*>(Page->Pictures.GetItem(i + 1));
    const TFBDocument* doc = Page->Document;
    if (!doc)
        return nullptr;
    // If IndexOfPage returns -1, p starts at 0 and the loop does not run.
    for (int p = doc->IndexOfPage(Page) + 1; p > 0 && p < doc->Pages.Count(); ++p) {
        const TFBElementList& pics = doc->Pages.GetPage(p)->Pictures;
        if (pics.Count() > 0)
            return static_cast<TFBPictureElement*>(pics.GetItem(0));
    }
    return nullptr;
}

bool TFBPictureElement::RunFilterDialog(bool (TBildmanager::*Dialog)(int32_t&, int))
{
    if (!HasPicture())
        return false;
    // The dialog may store an edited private copy under a new number, so RefIndex is passed by
    // reference. UpdateLink then passes that number to linked frames, whether the dialog was
    // accepted or cancelled.
    const bool ok = (BildManager().*Dialog)(RefIndex, GetPictureAngle());
    UpdateLink();
    return ok;
}

bool TFBPictureElement::ShowHKIGDlg()
{
    return RunFilterDialog(&TBildmanager::ShowHKIGDlg);
}

bool TFBPictureElement::ShowHSLDlg()
{
    return RunFilterDialog(&TBildmanager::ShowHSLDlg);
}

bool TFBPictureElement::ShowRedEyeDlg()
{
    return RunFilterDialog(&TBildmanager::ShowRedEyeDlg);
}

bool TFBPictureElement::ShowSWColDlg()
{
    return RunFilterDialog(&TBildmanager::ShowSWColDlg);
}

void TFBPictureElement::Draw(TDrawContext& DC, uint8_t Mode)
{
    if (!HasPicture())
        return;
    const TFBDocument* doc = GetDocument();
    if (doc && doc->PicturesHaveShadows) {
        // A frame that exactly covers the page gets no shadow.
        const bool coversPage = CenterX == doc->PageWidth / 2 && CenterY == doc->PageHeight / 2 &&
                                Width == doc->PageWidth && Height == doc->PageHeight;
        if (!coversPage) {
            DC.ClipRotatedRect(CenterX, CenterY, Width, Height, Angle, 4);
            DC.DrawShadowRect(CenterX + 1.5f, CenterY + 1.5f, Width, Height, Angle, 1.5f);
            DC.RestoreClip();
        }
    }
    const QImage* bmp = Mode == 0 ? BildManager().GetFullBitmap(RefIndex)
                                  : BildManager().GetPreviewBitmap(RefIndex);
    if (bmp && !bmp->isNull()) {
        // A white rectangle goes under a picture with an alpha channel, so its transparent parts
        // show white.
        if (bmp->hasAlphaChannel()) {
            DC.SetPenStyle(psClear);
            DC.GetBrush().SetStyle(bsSolid);
            DC.GetBrush().SetColor(clWhite);
            DC.RotatedRectangle(CenterX, CenterY, Width, Height, Angle);
            DC.SetPenStyle(psSolid);
        }
        TRect src;
        GetSourceRect(Mode, src);
        DC.DrawImageGDIPlus(*bmp, CenterX, CenterY, Width, Height, Angle, src.Left, src.Top,
                            src.Width(), src.Height());
    }
    if (BorderWidth > 0)
        DrawBorder(DC);
}

void TFBPictureElement::DrawBorder(TDrawContext& DC)
{
    // The frame must not depend on the pen style a caller left behind (the
    // page view outlines spread pages with a clear pen).
    DC.SetPenStyle(psSolid);
    DC.SetPenWidth(BorderWidth);
    DC.SetPenColor(BorderColor);
    DC.GetBrush().SetStyle(bsClear);
    bool openLeft = false, openRight = false;
    const TFBDocument* doc = GetDocument();
    // For a linked frame turned less than 45 degrees either way, the edge at the spine stays open
    // so the border runs on across the spread. That is the right edge of a left page within 1 of
    // the page width, or the left edge of a right page within 1 of zero.
    if (Link && doc && ((Angle > -45 && Angle < 45) || Angle >= 315)) {
        const TRectF b = GetBoundingRect();
        if (Page->IsLeftPage())
            openRight = b.Right >= doc->PageWidth - 1.0f;
        else
            openLeft = b.Left <= 1.0f;
    }
    const float w = Width / 2, h = Height / 2;
    {
        TTransformationScope scope(*DC.Transformation);
        DC.Transformation->Translate(CenterX, CenterY);
        DC.Transformation->Rotate(Angle);
        DC.BeginPath();
        // An open side draws three sides of the frame and no CloseFigure.
        if (openLeft) {
            DC.MoveTo(-w, -h);
            DC.LineTo(w, -h);
            DC.LineTo(w, h);
            DC.LineTo(-w, h);
        } else if (openRight) {
            DC.MoveTo(w, h);
            DC.LineTo(-w, h);
            DC.LineTo(-w, -h);
            DC.LineTo(w, -h);
        } else {
            DC.MoveTo(-w, -h);
            DC.LineTo(-w, h);
            DC.LineTo(w, h);
            DC.LineTo(w, -h);
            DC.CloseFigure();
        }
        DC.EndPath();
        DC.StrokePath();
    }
    // The brush style and pen width are set back for later drawing.
    DC.GetBrush().SetStyle(bsSolid);
    DC.SetPenWidth(0);
}

void TFBPictureElement::SavePictureKeys(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    DataFile.WriteBool(Section, "CanZoomAndTrack", CanZoomAndTrack);
    WriteSingle(DataFile, Section, "Zoom", Zoom);
    WriteSingle(DataFile, Section, "OffsetX", OffsetX);
    WriteSingle(DataFile, Section, "OffsetY", OffsetY);
    DataFile.WriteInteger(Section, "RefIndex", RefIndex);
    WriteSingle(DataFile, Section, "BorderWidth", BorderWidth);
    DataFile.WriteInteger(Section, "BorderColor", BorderColor);
}

// Read without passing the values on to linked frames.
void TFBPictureElement::LoadPictureKeys(TCustomDataFile& DataFile, const AnsiString& Section)
{
    // The defaults match a new frame: zoom 1, centred, no border.
    CanZoomAndTrack = DataFile.ReadBool(Section, "CanZoomAndTrack", true);
    Zoom = ReadCheckedSingle(DataFile, Section, "Zoom", 1.0f, 1.0f, 4.0f);
    OffsetX = ReadCheckedSingle(DataFile, Section, "OffsetX", 0.5f, 0.0f, 1.0f);
    OffsetY = ReadCheckedSingle(DataFile, Section, "OffsetY", 0.5f, 0.0f, 1.0f);
    BorderWidth = ReadMM(DataFile, Section, "BorderWidth", 0, 0);
    BorderColor = DataFile.ReadInteger(Section, "BorderColor", 0);
}

void TFBPictureElement::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::SaveToDataFile(DataFile, Section);
    SavePictureKeys(DataFile, Section);
}

void TFBPictureElement::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section)
{
    TFBElement::LoadFromDataFile(DataFile, Section);
    LoadPictureKeys(DataFile, Section);
    // The number is stored raw, without IncRefCount, because the manager's saved entries carry
    // their own reference counts.
    RefIndex = DataFile.ReadInteger(Section, "RefIndex", -1);
}

void TFBPictureElement::SaveClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    DataFile.WriteString(Section, "Classname", ClassName());
    // SaveItemCopy writes the picture without its count and number, so a paste gets an entry of
    // its own or reuses an identical one.
    SavePictureKeys(DataFile, Section);
    if (HasPicture())
        BildManager().SaveItemCopy(DataFile, Section, RefIndex);
}

void TFBPictureElement::LoadClipboardData(TCustomDataFile& DataFile, const AnsiString& Section)
{
    // The frame's current picture is released before the pasted keys replace its view values.
    SetRefIndex(-1);
    LoadPictureKeys(DataFile, Section);
    // A copied empty frame carries no picture entry and stays empty.
    if (HasPictureCopy(DataFile, Section))
        RefIndex = BildManager().AddCopyFromDataFile(DataFile, Section);
    UpdateLink();
}

// ---- picture link -----------------------------------------------------------------------

TFBPictureLink::TFBPictureLink(TFBDocument* ADocument) : Document(ADocument) {}

TFBPictureLink::~TFBPictureLink()
{
    Clear();
}

void TFBPictureLink::AddElement(TFBPictureElement* Element)
{
    // Adding a frame that is already in this link does nothing.
    if (!Element || Element->Link == this)
        return;
    // An element belongs to one link at most.
    if (Element->Link && Element->Link != this)
        Element->Link->RemoveElement(Element);
    Elements.push_back(Element);
    Element->Link = this;
}

void TFBPictureLink::RemoveElement(TFBPictureElement* Element)
{
    // Every copy of the pointer is removed from the list. The frame's back pointer is cleared only
    // if it points to this link.
    std::erase(Elements, Element);
    if (Element->Link == this)
        Element->Link = nullptr;
}

TFBPictureElement* TFBPictureLink::GetItem(int Index) const
{
    // An index out of range raises EListError.
    if (Index < 0 || Index >= Count())
        throw EListError(SListIndexError, {QString::number(Index)});
    return Elements[size_t(Index)];
}

void TFBPictureLink::Clear()
{
    for (TFBPictureElement* e : Elements)
        if (e->Link == this)
            e->Link = nullptr;
    Elements.clear();
}

void TFBPictureLink::GetLinkedRect(const TFBPictureElement* Element, TRectF& Rect) const
{
    auto rectOf = [](const TFBElement* E) {
        return TRectF{E->GetLeft(), E->GetTop(), E->GetRight(), E->GetBottom()};
    };
    Rect = rectOf(Element);
    const TFBDocument* doc = Document ? Document : Element->GetDocument();
    // Frames on the other page of the spread are shifted by the page width plus Stegbreite into
    // this frame's page coordinates: to the right for a frame on a left page, to the left
    // otherwise. Example: with a width of 210 and no Stegbreite, a right-page frame at 0 lands at
    // 210.
    const float shift = doc ? doc->PageWidth + doc->Stegbreite : 0;
    const bool leftPage = Element->Page && Element->Page->IsLeftPage();
    for (const TFBPictureElement* m : Elements) {
        TRectF r = rectOf(m);
        if (m->Page != Element->Page)
            r = OffsetRectF(r, leftPage ? shift : -shift, 0);
        Rect = UnionRectF(Rect, r);
    }
}

void TFBPictureLink::UpdateLinkedElements(const TFBPictureElement* Source)
{
    for (TFBPictureElement* m : Elements) {
        if (m == Source)
            continue;
        // Fields are set directly rather than through the setters, which would call UpdateLink and
        // loop back. SetRefIndex keeps the counts right.
        m->SetRefIndex(Source->RefIndex);
        m->OffsetX = Source->OffsetX;
        m->OffsetY = Source->OffsetY;
        m->Zoom = Source->Zoom;
        m->CanZoomAndTrack = Source->CanZoomAndTrack;
        m->BorderWidth = Source->BorderWidth;
        m->BorderColor = Source->BorderColor;
    }
}

void TFBPictureLink::SaveToDataFile(TCustomDataFile& DataFile, const AnsiString& Section) const
{
    DataFile.WriteInteger(Section + "/List", "Anzahl", Count());
    for (int i = 0; i < Count(); ++i) {
        const TFBPictureElement* e = Elements[size_t(i)];
        const AnsiString s = Section + "/List/Pic" + Num(i);
        // Frames are stored by position, so a link can be loaded only after its pages and their
        // pictures exist.
        DataFile.WriteInteger(s, "PageIndex", Document ? Document->IndexOfPage(e->Page) : -1);
        DataFile.WriteInteger(s, "PicIndex", e->IndexInPage());
    }
}

void TFBPictureLink::LoadFromDataFile(TCustomDataFile& DataFile, const AnsiString& Section,
                                     int64_t* CountBudget)
{
    const int n = ReadStoredCount(DataFile, Section + "/List", 0, CountBudget);
    for (int i = 0; i < n; ++i) {
        const AnsiString s = Section + "/List/Pic" + Num(i);
        const int pageIndex = DataFile.ReadInteger(s, "PageIndex", -1);
        const int picIndex = DataFile.ReadInteger(s, "PicIndex", -1);
        // An entry with no document, a negative index or a page out of range is skipped.
        if (!Document || pageIndex < 0 || picIndex < 0 || pageIndex >= Document->Pages.Count())
            continue;
        const TFBElementList& pics = Document->Pages.GetPage(pageIndex)->Pictures;
        // AddElement takes the frame out of any link it was in before.
        if (picIndex < pics.Count())
            AddElement(static_cast<TFBPictureElement*>(pics.GetItem(picIndex)));
    }
}
