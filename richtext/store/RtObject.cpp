/*
 * Implements the objects embedded in a text: the base TRtObject with its size, click and load
 * handling, picture and horizontal-rule objects, page and tag fields, and the lookups that create
 * objects by class name, field name or file extension. An object is stored as one record: a
 * marker, a zero-ended class name, the properties in the binary component format written by
 * TRtPropWriter and read by TPropReader, a four-byte data type, then the class's own data.
 * WriteToStream and ReadFromStream produce and consume that record, and Clone copies an object by
 * running it through both. An object linked by StreamName without stored data is loaded later
 * through OnLoadStream, and busy_ keeps those calls from nesting.
 */
#include "RtObject.h"

#include <QPainter>

#include "Canvas.h"
#include "RtList.h"
#include "RtPlatform.h"
#include "RtRtfTxt.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Opens each record that WriteToStream writes; ClassNameRecord rejects a record that starts with
// any other word.
constexpr uint16_t ObjectMarker = 3601;
// Bound for the name count, the terminating zero included. WriteToStream cuts names to 98
// characters, so with the zero the count is at most 99 and passes the check.
constexpr int32_t MaxClassNameRecord = 100;

// Value types of the binary component format.
enum : uint8_t {
    // Only these type bytes are written; any other byte makes TPropReader::Value fail.
    vaNull = 0, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaString = 6, vaIdent = 7, vaFalse = 8, vaTrue = 9,
    vaSet = 11, vaLString = 12, vaInt64 = 19
};

// Indexed by the TRtObjectWriteRTFMode value. WriteProps clamps the index to 2, and ReadProp maps
// a name back to its index.
const char* const WriteModeNames[] = {"wobOnlyStandard", "wobOnlyRTF", "wobBoth"};
// Index i names TRtOneObjectFieldFrameOpt(i), both when BoxOpt is written and when it is read.
const char* const FrameOptNames[] = {"rtfoBox", "rtfoCornersLeft", "rtfoCornersRight", "rtfoBackColor",
                                     "rtfoFrameColor"};

// Reads the binary component format; every count is checked against the bytes left.
class TPropReader {
public:
    explicit TPropReader(TStream& S) : S(S) {}
    // A length byte followed by that many bytes; fails when the stream ends first.
    bool ShortString(AnsiString& Out)
    {
        uint8_t n = 0;
        if (S.Read(&n, 1) != 1)
            return false;
        return Bytes(Out, n);
    }
    bool Bytes(AnsiString& Out, int64_t N)
    {
        // The count is checked against the bytes left before anything is allocated, so a corrupt
        // length fails instead of growing the string.
        if (N < 0 || N > S.Remaining())
            return false;
        Out.assign(size_t(N), '\0');
        return N == 0 || S.Read(Out.data(), int32_t(N)) == int32_t(N);
    }
    // V is reset before it is filled, so a failed read never leaves values from an earlier call.
    // All integer widths come back as vtInt.
    bool Value(TRtPropValue& V)
    {
        uint8_t type = 0;
        if (S.Read(&type, 1) != 1)
            return false;
        V = TRtPropValue();
        switch (type) {
        case vaInt8:
            return Fixed<int8_t>(V);
        case vaInt16:
            return Fixed<int16_t>(V);
        case vaInt32:
            return Fixed<int32_t>(V);
        case vaInt64:
            return Fixed<int64_t>(V);
        case vaFalse:
        case vaTrue:
            V.Type = TRtPropValue::vtBool;
            V.Int = type == vaTrue;
            return true;
        case vaString:
            V.Type = TRtPropValue::vtString;
            return ShortString(V.Str);
        case vaLString: {
            V.Type = TRtPropValue::vtString;
            // The four-byte length is checked for first; a negative length then fails in Bytes.
            if (S.Remaining() < 4)
                return false;
            return Bytes(V.Str, S.ReadI32());
        }
        case vaIdent:
            V.Type = TRtPropValue::vtIdent;
            return ShortString(V.Str);
        case vaSet:
            V.Type = TRtPropValue::vtSet;
            // A set is a run of short strings ended by an empty one; a stream that ends before
            // that empty string fails the whole value.
            for (;;) {
                AnsiString item;
                if (!ShortString(item))
                    return false;
                if (item.empty())
                    return true;
                V.Items.push_back(item);
            }
        default:
            return false;
        }
    }

private:
    template <class T>
    bool Fixed(TRtPropValue& V)
    {
        T v{};
        // The value's bytes are copied as they lie in the stream, in the host's byte order, which
        // matches what TRtPropWriter wrote on the same host.
        if (S.Read(&v, int32_t(sizeof v)) != int32_t(sizeof v))
            return false;
        V.Type = TRtPropValue::vtInt;
        V.Int = v;
        return true;
    }
    TStream& S;
};

AnsiString ClassNameRecord(TStream& S)
{
    if (S.Remaining() < 4)
        return AnsiString();
    const uint16_t marker = S.ReadU16();
    const uint16_t n = S.ReadU16();
    // Any mismatch returns an empty name, which every caller treats as no object. The stream has
    // still advanced past the four bytes read.
    if (marker != ObjectMarker || n == 0 || n >= MaxClassNameRecord || n > S.Remaining())
        return AnsiString();
    AnsiString name(n, '\0');
    S.ReadBuffer(name.data(), n);
    // The count includes the terminating zero, so the name is cut at its first zero byte. Example:
    // "TRtObject" is stored with count 10 and comes back with 9 characters.
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Example: a stored 5000000000 comes back as INT32_MAX.
int32_t IntOf(const TRtPropValue& V) { return int32_t(std::clamp<int64_t>(V.Int, INT32_MIN, INT32_MAX)); }

// Runs during static initialization, so CreateRtObjectByClassName can find these classes by name
// before any text is read; the bool itself is not used.
const bool registered = (RegisterRtClasses({
                             {"TRtObject", [] { return static_cast<TObject*>(new TRtObject); }},
                             {"TRtObjectField", [] { return static_cast<TObject*>(new TRtObjectField); }},
                             {"TRtTagField", [] { return static_cast<TObject*>(new TRtTagField); }},
                             {"TRtOHorzLine", [] { return static_cast<TObject*>(new TRtOHorzLine); }},
                             {"TRtOImageObject", [] { return static_cast<TObject*>(new TRtOImageObject); }},
                         }),
                         true);

} // namespace

// Used by TRtObjectField::GetFieldText when the owner's OnGetFieldText has not finished the text.
AnsiString (*RtFieldTextProc)(TRtObjectField* Field, bool Measuring) = GetDefaultFieldText;
// Entries of the form ".ext=ClassName"; GetRtObjectClassForExt searches them from the last, so a
// later entry wins.
TStringList RtObjectClassesForExt;
// When true, linked objects also store and load their data, and OnLoadStream is not called to load
// them.
bool RtStoreLinkedData = false;
TRtHTMLCreateImageHook RtHTMLCreateImageHook;

// ---- TRtPropWriter ---------------------------------------------------------------------------------

void TRtPropWriter::ShortString(const AnsiString& Value)
{
    // Names and values longer than 255 bytes are cut to 255 here; Str sends longer values the long
    // way instead.
    const uint8_t n = uint8_t(std::min<size_t>(Value.size(), 255));
    S.WriteU8(n);
    S.WriteBuffer(Value.data(), n);
}

void TRtPropWriter::Int(const char* PropName, int64_t Value)
{
    Name(PropName);
    // The smallest type that holds the value is written. Example: 100 goes as int8, 200 as int16,
    // -40000 as int32.
    if (Value >= INT8_MIN && Value <= INT8_MAX) {
        S.WriteU8(vaInt8);
        S.WriteU8(uint8_t(int8_t(Value)));
    } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
        S.WriteU8(vaInt16);
        S.WriteI16(int16_t(Value));
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        S.WriteU8(vaInt32);
        S.WriteI32(int32_t(Value));
    } else {
        S.WriteU8(vaInt64);
        S.WriteI64(Value);
    }
}

void TRtPropWriter::Str(const char* PropName, const AnsiString& Value)
{
    Name(PropName);
    // Up to 255 bytes uses a one-byte length; anything longer gets a four-byte length.
    if (Value.size() <= 255) {
        S.WriteU8(vaString);
        ShortString(Value);
    } else {
        S.WriteU8(vaLString);
        S.WriteI32(int32_t(Value.size()));
        S.WriteBuffer(Value.data(), int32_t(Value.size()));
    }
}

void TRtPropWriter::Bool(const char* PropName, bool Value)
{
    Name(PropName);
    S.WriteU8(Value ? vaTrue : vaFalse);
}

void TRtPropWriter::Ident(const char* PropName, const char* Value)
{
    Name(PropName);
    S.WriteU8(vaIdent);
    ShortString(Value);
}

void TRtPropWriter::Set(const char* PropName, const std::vector<AnsiString>& Items)
{
    Name(PropName);
    S.WriteU8(vaSet);
    for (const AnsiString& item : Items)
        ShortString(item);
    // The zero byte is an empty string, which is what ends a set in TPropReader::Value.
    S.WriteU8(0);
}

// ---- TRtObject -------------------------------------------------------------------------------------

TRtObject::TRtObject() = default;

TRtObject::~TRtObject() = default;

int32_t TRtObject::GetWidthTW() const
{
    // A page-width object ignores its stored width: the page width minus both margins, less 10
    // twips.
    if (UsePageWidth && Owner) {
        const TTextHeader* h = Owner->Header();
        return h->PageWidth() - h->LeftMargin() - h->RightMargin() - 10;
    }
    return widthTW_;
}

void TRtObject::SetWidthTW(int32_t Value)
{
    // The width is fixed by the page while UsePageWidth is set. sizeSet_ marks the size as chosen,
    // so LoadFromFile keeps it.
    if (UsePageWidth)
        return;
    widthTW_ = Value;
    sizeSet_ = true;
}

void TRtObject::SetHeightTW(int32_t Value)
{
    heightTW_ = Value;
    sizeSet_ = true;
}

void TRtObject::Changed(int32_t Arg)
{
    // The base Changed is skipped while the object is active, but OnChange is called in every
    // case.
    if (!active_)
        TRtObjectBase::Changed();
    if (OnChange)
        OnChange(this, Arg);
}

void TRtObject::Select(bool Value)
{
    // The reference is looked up only once and is then kept in SelectedRef.
    if (Owner && !SelectedRef)
        SelectedRef = Owner->ObjRefList()->FindObject(this);
    TRtObjectBase::Select(Value);
}

void TRtObject::WriteProps(TRtPropWriter& W)
{
    // ReadProp matches these names without regard to case; reading ignores a name it does not
    // know.
    W.Bool("UsePageWidth", UsePageWidth);
    W.Int("WidthTW", widthTW_);
    W.Int("HeightTW", heightTW_);
    W.Str("ObjName", ObjNameValue);
    W.Int("ObjTag", ObjTag);
    W.Ident("WriteRTFMode", WriteModeNames[std::min<int>(WriteRTFMode, 2)]);
    W.Str("StreamName", StreamName);
    W.Str("Extra", Extra);
}

void TRtObject::ReadProp(const AnsiString& Name, const TRtPropValue& Value)
{
    if (SameText(Name, "UsePageWidth"))
        UsePageWidth = Value.Int != 0;
    else if (SameText(Name, "WidthTW")) {
        widthTW_ = IntOf(Value);
        sizeSet_ = true;
    } else if (SameText(Name, "HeightTW")) {
        heightTW_ = IntOf(Value);
        sizeSet_ = true;
    } else if (SameText(Name, "ObjName"))
        ObjNameValue = Value.Str;
    else if (SameText(Name, "ObjTag"))
        ObjTag = IntOf(Value);
    else if (SameText(Name, "WriteRTFMode")) {
        // A mode name that matches none of the three leaves WriteRTFMode as it was.
        for (int i = 0; i < 3; ++i)
            if (SameText(Value.Str, WriteModeNames[i]))
                WriteRTFMode = TRtObjectWriteRTFMode(i);
    } else if (SameText(Name, "StreamName"))
        StreamName = Value.Str;
    else if (SameText(Name, "Extra"))
        Extra = Value.Str;
}

TRtObjectDialogs& RtObjectDialogs()
{
    // One set of dialog hooks for the whole process, built on first use.
    static TRtObjectDialogs dialogs;
    return dialogs;
}

bool TRtObject::ShowProperties()
{
    if (RtObjectDialogs().Properties) {
        // painting_ is held true while the dialog runs. The guard restores it however the block is
        // left, a throw included.
        const bool was = painting_;
        painting_ = true;
        struct Guard {
            bool& Flag;
            bool Was;
            ~Guard() { Flag = Was; }
        } guard{painting_, was};
        if (RtObjectDialogs().Properties(*this) && OnCheckProperties)
            OnCheckProperties(this);
    }
    // Changed runs, and true is returned, whether or not a dialog was shown or accepted.
    Changed();
    return true;
}

void TRtObject::EditCaption()
{
    AnsiString caption;
    GetCaption(caption);
    QString value = fromAnsi(caption);
    // The caption changes only when the hook exists and reports acceptance.
    if (RtObjectDialogs().InputQuery && RtObjectDialogs().InputQuery(QStringLiteral("Caption"), QStringLiteral("?"), value))
        SetCaption(toAnsi(value));
}

std::vector<std::pair<AnsiString, TRtPropValue>> TRtObject::PublishedProperties()
{
    TMemoryStream stream;
    TRtPropWriter w(stream);
    WriteProps(w);
    // The zero name ends the loop below. Reading back through TPropReader gives each property the
    // type it is stored with, such as vtBool for UsePageWidth.
    stream.WriteU8(0);
    stream.SetPosition(0);
    std::vector<std::pair<AnsiString, TRtPropValue>> list;
    TPropReader r(stream);
    for (;;) {
        AnsiString name;
        TRtPropValue value;
        if (!r.ShortString(name) || name.empty() || !r.Value(value))
            break;
        list.emplace_back(std::move(name), std::move(value));
    }
    return list;
}

void TRtObject::SetPublishedProperty(const AnsiString& Name, const TRtPropValue& Value)
{
    ReadProp(Name, Value);
    Changed();
}

void TRtObject::WriteProperties(TStream* Stream)
{
    Stream->WriteBuffer("TPF0", 4);
    TRtPropWriter w(*Stream);
    w.ShortString(ClassName());
    // An empty component name follows the class name.
    w.ShortString(AnsiString());
    WriteProps(w);
    Stream->WriteU8(0);  // end of the properties
    Stream->WriteU8(0);  // no children
}

bool TRtObject::ReadProperties(TStream* Stream)
{
    char sig[4] = {};
    if (Stream->Read(sig, 4) != 4 || std::memcmp(sig, "TPF0", 4) != 0)
        return true;
    TPropReader r(*Stream);
    AnsiString className, name;
    if (!r.ShortString(className) || !r.ShortString(name))
        return true;
    for (;;) {
        AnsiString prop;
        if (!r.ShortString(prop) || prop.empty())
            break;
        TRtPropValue value;
        if (!r.Value(value))
            break;
        ReadProp(prop, value);
    }
    // The child count byte is consumed so the data type record comes next in the stream.
    uint8_t children = 0;
    Stream->Read(&children, 1);
    return true;
}

void TRtObject::WriteToStream(TStream* Stream)
{
    BeginWrite();
    const AnsiString name = AnsiString(ClassName()).substr(0, MaxClassNameRecord - 2);
    Stream->WriteU16(ObjectMarker);
    // The count includes the terminating zero, which is written with the name.
    Stream->WriteU16(uint16_t(name.size() + 1));
    Stream->WriteBuffer(name.c_str(), int32_t(name.size() + 1));
    // The reference's name travels in Extra.
    TTextObj* ref = Owner ? Owner->ObjRefList()->FindObject(this) : nullptr;
    // The reference's ItemName goes into Extra before the properties are written, so it is stored
    // with them.
    if (ref)
        Extra = ref->ItemName;
    WriteProperties(Stream);
    if (StreamName.empty() || RtStoreLinkedData) {
        AnsiString type;
        GetDataType(type);
        // The type is cut to three characters so that, zero-padded, it fills the four-byte record.
        dataType_ = type.substr(0, 3);
        char rec[4] = {};
        std::memcpy(rec, dataType_.data(), dataType_.size());
        Stream->WriteBuffer(rec, 4);
        WriteData(Stream);
        LoadedMark = true;
    } else {
        // A linked object stores an empty type and no data, so ReadFromStream loads it through
        // OnLoadStream instead.
        Stream->WriteU32(0);
    }
    EndWrite();
}

void TRtObject::ReadFromStream(TStream* Stream)
{
    // The record is read from the stream's start, so the stream must hold nothing before it.
    Stream->SetPosition(0);
    BeginRead();
    const AnsiString name = ClassNameRecord(*Stream);
    // Properties are read only when the stored class name matches this class. Otherwise the stream
    // stops after the name record, and the bytes read next as the type are whatever follows.
    if (!name.empty() && SameText(name, ClassName())) {
        ReadProperties(Stream);
        TTextObj* ref = Owner ? Owner->ObjRefList()->FindObject(this) : nullptr;
        if (ref && !Extra.empty())
            ref->ItemName = Extra;
    }
    char rec[4] = {};
    if (Stream->Read(rec, 4) == 4) {
        // At most three characters are kept, whatever the fourth byte holds.
        rec[3] = 0;
        dataType_ = rec;
    } else {
        dataType_.clear();
    }
    if (!dataType_.empty()) {
        ReadData(Stream);
        LoadedMark = true;
    } else if (StreamName.empty() || RtStoreLinkedData) {
        LoadedMark = true;
    } else if (!LoadedMark && OnLoadStream && !busy_) {
        // busy_ keeps a handler that reads or paints the object from starting a second load; done
        // reports whether the handler loaded it.
        busy_ = true;
        bool done = LoadedMark;
        OnLoadStream(this, StreamName, wobLoading, done);
        LoadedMark = done;
        busy_ = false;
    }
}

std::unique_ptr<TRtObject> TRtObject::Clone(TObject*)
{
    std::unique_ptr<TRtObject> copy = CreateRtObjectByClassName(ClassName());
    if (!copy)
        return nullptr;
    TMemoryStream stream;
    WriteToStream(&stream);
    stream.SetPosition(0);
    // The owner is set before reading so ReadFromStream can find the object's reference; no
    // reference is found for the new copy, so Extra does not rename one.
    copy->Owner = Owner;
    copy->ReadFromStream(&stream);
    // These are copied after the stream read so they match the source whatever the stream held.
    copy->ObjNameValue = ObjNameValue;
    copy->SourceName = SourceName;
    copy->ObjTag = ObjTag;
    copy->ObjRect = ObjRect;
    return copy;
}

void TRtObject::EnsureLoaded()
{
    // preparing_ stops a nested call made while loading or while UpdateRect runs, and the guard
    // clears it on every way out.
    if (preparing_)
        return;
    preparing_ = true;
    struct TReset {
        bool& F;
        ~TReset() { F = false; }
    } reset{preparing_};
    // When RtStoreLinkedData is set, the data came with the text, so nothing is loaded here.
    if (!StreamName.empty() && !LoadedMark && OnLoadStream && !busy_ && !RtStoreLinkedData) {
        busy_ = true;
        bool done = LoadedMark;
        OnLoadStream(this, StreamName, wobPainting, done);
        LoadedMark = done;
        busy_ = false;
    }
    UpdateRect();
}

void TRtObject::PlaceControl(TTextObj* /*Ref*/, TCanvas* /*Canvas*/)
{
    if (QWidget* control = GetControl())
        control->setGeometry(ObjRect.Left, ObjRect.Top, ObjRect.Right - ObjRect.Left, ObjRect.Bottom - ObjRect.Top);
}

void TRtObject::PaintTo(TCanvas* Canvas, const TRect& R)
{
    const TRect old = ObjRect;
    // ObjRect and LockedCanvas hold R and Canvas only while PaintLocked runs; both are restored
    // after it returns.
    ObjRect = R;
    LockedCanvas = Canvas;
    Locked = true;
    PaintLocked();
    Locked = false;
    LockedCanvas = nullptr;
    ObjRect = old;
}

QImage TRtObject::GetBitmapHandle()
{
    // Twips at 96 pixels per inch, at least one pixel. Example: 1440 twips give 96 pixels. The
    // width follows the page when UsePageWidth is set.
    const int w = std::max(MulDiv(GetWidthTW(), 96, 1440), 1);
    const int h = std::max(MulDiv(heightTW_, 96, 1440), 1);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas;
    canvas.SetDevice(&image);
    PaintTo(&canvas, TRect{0, 0, w, h});
    canvas.SetDevice(nullptr);
    return image.convertToFormat(QImage::Format_RGB888);
}

void TRtObject::SaveToFile(const QString& FileName)
{
    TFileStream file(FileName, fmCreate);
    // The type is the first three letters of the extension, upper-cased; example: photo.jpeg gives
    // JPE.
    dataType_ = toAnsi(QFileInfo(FileName).suffix().left(3).toUpper());
    WriteData(&file);
}

void TRtObject::LoadFromFile(const QString& FileName)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    dataType_ = toAnsi(QFileInfo(FileName).suffix().left(3).toUpper());
    ReadData(&file);
    LoadedMark = true;
    // A size already chosen is kept; otherwise the natural size is taken and also copied to the
    // object's reference.
    if (!sizeSet_) {
        widthTW_ = GetNaturalWidth();
        heightTW_ = GetNaturalHeight();
        if (TTextObj* ref = Owner ? Owner->ObjRefList()->FindObject(this) : nullptr) {
            ref->Width = widthTW_;
            ref->Height = heightTW_;
        }
    }
}

void TRtObject::DblClick()
{
    if (!StreamName.empty() && !LoadedMark && OnLoadStream && !busy_) {
        busy_ = true;
        bool done = LoadedMark;
        OnLoadStream(this, StreamName, wobDblClicking, done);
        LoadedMark = done;
        busy_ = false;
    }
    Select(true);
    // The object becomes active unless the owner suppresses activation.
    if (Owner && !Owner->SuppressObjectActivation)
        active_ = true;
}

void TRtObject::Click()
{
    TTextObj* ref = Owner ? Owner->ObjRefList()->FindObject(this) : nullptr;
    // An object with no reference in its owner's list ignores the click; past this test Owner is
    // not null.
    if (!ref)
        return;
    if (!StreamName.empty() && !LoadedMark && OnLoadStream && !busy_) {
        busy_ = true;
        bool done = LoadedMark;
        OnLoadStream(this, StreamName, wobClicking, done);
        LoadedMark = done;
        busy_ = false;
    }
    // Selecting again is skipped when the object already is the owner's selected object;
    // Changed(0) runs either way.
    if (Owner->SelectedObject != this)
        TRtObjectBase::Select(true);
    Changed(0);
}

// ---- pictures -----------------------------------------------------------------------------------

bool TRtOImageObject::IsMetafile() const { return SameText(dataType_, "WMF") || SameText(dataType_, "EMF"); }

void TRtOImageObject::SetPicture(const QByteArray& Bytes, const AnsiString& Type)
{
    // The decoded picture and the whole cache of played metafile parts are dropped, so no earlier
    // picture is shown.
    bytes_ = Bytes;
    dataType_ = UpperCase(Type.substr(0, 3));
    image_ = QImage();
    metafile_ = TMetafile();
    shown_ = QImage();
    shownSize_ = QSize();
    shownPart_ = QRect();
    shownPlays_ = {};
    // WMF and EMF go to the metafile; any other type is decoded by QImage.
    if (IsMetafile())
        metafile_.LoadFromBytes(bytes_);
    else
        image_.loadFromData(bytes_);
    LoadedMark = true;
    Changed(0);
}

int32_t TRtOImageObject::GetNaturalWidth()
{
    // Metafile sizes come in 0.01 mm; example: 2540 (one inch) gives 1440 twips.
    if (!metafile_.Empty())
        return MulDiv(metafile_.MMWidth(), 1440, 2540);
    if (image_.isNull())
        return TRtObject::GetNaturalWidth();
    // Pixels at the screen's resolution; example: 96 pixels at 96 pixels per inch give 1440 twips.
    return std::max(MulDiv(image_.width(), 1440, RtPlatform().ScreenPixelsPerInch()), 0);
}

int32_t TRtOImageObject::GetNaturalHeight()
{
    if (!metafile_.Empty())
        return MulDiv(metafile_.MMHeight(), 1440, 2540);
    if (image_.isNull())
        return TRtObject::GetNaturalHeight();
    return std::max(MulDiv(image_.height(), 1440, RtPlatform().ScreenPixelsPerInch()), 0);
}

void TRtOImageObject::ReadData(TStream* Stream)
{
    // The rest of the stream is the picture file.
    const int64_t n = Stream->Remaining();
    QByteArray bytes(qsizetype(n), '\0');
    if (n > 0)
        Stream->ReadBuffer(bytes.data(), int32_t(n));
    // The type is copied before SetPicture, which assigns dataType_ from its argument.
    const AnsiString type = dataType_;
    SetPicture(bytes, type);
}

void TRtOImageObject::WriteData(TStream* Stream)
{
    if (!bytes_.isEmpty())
        Stream->WriteBuffer(bytes_.constData(), int32_t(bytes_.size()));
}

void TRtOImageObject::PaintTo(TCanvas* Canvas, const TRect& R)
{
    if (!Canvas)
        return;
    if (!metafile_.Empty()) {
        // Without a painter the metafile is not drawn at all.
        if (QPainter* p = Canvas->Painter())
            PaintMetafile(*p, QRectF(R.Left, R.Top, R.Width(), R.Height()));
        return;
    }
    if (image_.isNull()) {
        TRtObject::PaintTo(Canvas, R);
        return;
    }
    Canvas->StretchDIBits(R, image_);
}

void TRtOImageObject::PaintMetafile(QPainter& Painter, const QRectF& Dest)
{
    // A printer gets the records at its own resolution; a screen or a picture the
    // image played once at the size in device pixels it is shown at.
    const QPaintDevice* device = Painter.device();
    const int type = device ? device->devType() : QInternal::UnknownDevice;
    // Device pixels the picture covers. Example: a 100 by 50 destination under a scale of 2 on a
    // device with pixel ratio 1.5 covers 300 by 150.
    const QSizeF pixels = Painter.transform().mapRect(Dest).size() * (device ? device->devicePixelRatioF() : 1.0);
    const QSize size(int(std::lround(pixels.width())), int(std::lround(pixels.height())));
    // Printers and other devices, and an empty size, get a direct play with no cache.
    if ((type != QInternal::Image && type != QInternal::Widget && type != QInternal::Pixmap) || size.isEmpty()) {
        metafile_.Draw(Painter, Dest);
        return;
    }
    // A larger picture is played and kept only as far as it lies on the device.
    QRectF part = Dest;
    // Above MaxShownPixels, only the part inside the device's visible area, mapped back to logical
    // coordinates, is played.
    if (int64_t(size.width()) * size.height() > MaxShownPixels)
        part &= Painter.transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    const double sx = size.width() / Dest.width(), sy = size.height() / Dest.height();
    // The visible part in the picture's own pixels, clipped to the picture; sx and sy convert from
    // logical units to those pixels.
    const QRect pixelPart = QRectF((part.left() - Dest.left()) * sx, (part.top() - Dest.top()) * sy,
                                   part.width() * sx, part.height() * sy)
                                .toAlignedRect()
                            & QRect(QPoint(0, 0), size);
    if (pixelPart.isEmpty())
        return;
    // The cache is reused only at the same size and when it already covers the part needed.
    if (shownSize_ != size || !shownPart_.contains(pixelPart))
        KeepShown(size, pixelPart);
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cached image is drawn back at its place in logical coordinates, scaled by the inverse of
    // sx and sy.
    Painter.drawImage(QRectF(Dest.left() + shownPart_.left() / sx, Dest.top() + shownPart_.top() / sy,
                             shownPart_.width() / sx, shownPart_.height() / sy),
                      shown_);
    Painter.restore();
}

void TRtOImageObject::KeepShown(const QSize& Size, const QRect& Part)
{
    // What was played at this size stays, by the picture's own pixels: a picture moved on the
    // device (a key before it on its line, a scroll) plays only what it did not show yet. The
    // kept part grows to take both while it stays within MaxShownPixels.
    QRect keep = Part;
    QRect kept;
    // Example: cached (0,0,100,100) and new (50,0,100,100) join as (0,0,150,100), 15000 pixels. If
    // that fits MaxShownPixels, only x 100 to 150 is played; otherwise the new part alone replaces
    // the cache.
    if (shownSize_ == Size && Part.intersects(shownPart_)) {
        kept = shownPart_;
        const QRect both = Part | shownPart_;
        if (int64_t(both.width()) * both.height() <= MaxShownPixels)
            keep = both;
    }
    QImage image(keep.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (!kept.isEmpty()) {
        // Source composition copies the old pixels, transparency included, as they were.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(kept.topLeft() - keep.topLeft(), shown_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Each rectangle new to the picture is a play of its own, whose time limit and budget
    // follow its own size.
    for (const QRect& r : QRegion(keep) - QRegion(kept)) {
        p.setClipRect(r.translated(-keep.topLeft()));
        TMetafile::TPlayCost cost;
        // The whole picture is placed so that its pixel (0,0) lies at -keep.topLeft; the clip
        // limits the play to the new rectangle.
        metafile_.Draw(p, QRectF(QPointF(-keep.left(), -keep.top()), QSizeF(Size)), &cost);
        ++shownPlays_.Count;
        shownPlays_.Pixels += cost.Pixels;
    }
    p.end();
    shown_ = std::move(image);
    shownSize_ = Size;
    shownPart_ = keep;
}

QImage TRtOImageObject::GetBitmapHandle()
{
    // A decoded image is returned as it is; a metafile or an empty object is painted through the
    // base class.
    if (!image_.isNull())
        return image_;
    return TRtObject::GetBitmapHandle();
}

bool TRtOImageObject::GetRTFPicture(AnsiString& Words, QByteArray& Data)
{
    int32_t width, height;
    if (!metafile_.Empty()) {
        // A metafile's size in 0.01 mm; a Windows metafile without its placeable header.
        width = metafile_.MMWidth();
        height = metafile_.MMHeight();
        const bool placeable = bytes_.startsWith(QByteArray::fromHex("d7cdc69a"));
        Words = metafile_.Enhanced() ? "\\emfblip" : "\\wmetafile8";
        // A placeable Windows metafile loses its 22-byte header; an enhanced metafile is passed
        // whole.
        Data = placeable && !metafile_.Enhanced() ? bytes_.mid(22) : bytes_;
    } else if (!image_.isNull()) {
        width = image_.width();
        height = image_.height();
        if (dataType_ == "PNG" || dataType_ == "JPG" || dataType_ == "JPE") {
            Words = dataType_ == "PNG" ? "\\pngblip" : "\\jpegblip";
            Data = bytes_;
        } else if (dataType_ == "BMP" && bytes_.startsWith("BM") && bytes_.size() > 14) {
            // A bitmap without its file header.
            Words = "\\dibitmap0";
            // The 14-byte file header is dropped.
            Data = bytes_.mid(14);
        } else {
            // Other formats (GIF, TIFF, ...) as PNG.
            Data.clear();
            QBuffer buffer(&Data);
            buffer.open(QIODevice::WriteOnly);
            // A format that cannot be encoded as PNG yields no picture.
            if (!image_.save(&buffer, "PNG"))
                return false;
            Words = "\\pngblip";
        }
    } else
        return false;
    // The size is in 0.01 mm for a metafile and in pixels for an image.
    Words += "\\picw" + IntToStr(width) + "\\pich" + IntToStr(height);
    return true;
}

void TRtOImageObject::PrepareHTML(const QString& Folder)
{
    // Runs once per object: a file name already made, or an object with no picture, ends it.
    if (!imageFileName_.isEmpty() || (image_.isNull() && metafile_.Empty()))
        return;
    QString name;
    if (RtHTMLCreateImageHook) {
        bool done = false;
        QImage bitmap = image_;
        if (!metafile_.Empty()) {
            // The metafile drawn at its natural size at screen resolution.
            const int32_t ppi = RtPlatform().ScreenPixelsPerInch();
            bitmap = QImage(std::max(metafile_.Width(ppi), 1), std::max(metafile_.Height(ppi), 1),
                            QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            QPainter painter(&bitmap);
            metafile_.Draw(painter, QRectF(bitmap.rect()));
        }
        // The hook gets a bitmap in every case; done tells whether it produced the file itself.
        RtHTMLCreateImageHook(this, Folder, name, done, bitmap);
        if (done) {
            imageFileName_ = name;
            return;
        }
        name.clear();
    }
    // A bitmap is saved as BMP, a metafile as it is.
    const QString ext = metafile_.Empty() ? "BMP" : metafile_.Enhanced() ? "EMF" : "WMF";
    const QDir dir(Folder);
    // The first free name, starting at PIC0; example: with PIC0.BMP present, PIC1.BMP is used. The
    // empty name makes the first pass build one.
    for (int n = 0; name.isEmpty() || QFileInfo::exists(name); ++n)
        name = dir.filePath(QStringLiteral("PIC%1.").arg(n) + ext);
    bool saved;
    if (metafile_.Empty())
        saved = image_.save(name, "BMP");
    else {
        QSaveFile file(name);
        // QSaveFile writes the file only when commit succeeds.
        saved = file.open(QIODevice::WriteOnly) && file.write(bytes_) == bytes_.size() && file.commit();
    }
    // The file name is kept only on success, so a failed save is tried again on the next call.
    if (saved)
        imageFileName_ = name;
}

// ---- horizontal rules ----------------------------------------------------------------------------

TRtOHorzLine::TRtOHorzLine()
{
    // A rule spans the page width, 40 twips high.
    UsePageWidth = true;
    heightTW_ = 40;
}

void TRtOHorzLine::PaintTo(TCanvas* Canvas, const TRect& R)
{
    if (!Canvas)
        return;
    Canvas->Brush().SetStyle(bsSolid);
    Canvas->Brush().SetColor(0);
    Canvas->FillRect(R);
}

void TRtOHorzLine::WriteHTML(TStream* Stream)
{
    // The height in whole pixels, rounded. Example: 40 twips give SIZE=2; anything below 30 gives
    // a plain rule.
    const AnsiString html = heightTW_ >= 30 ? "<hr SIZE=" + IntToStr((heightTW_ + 10) / 20) + "/>\r\n"
                                            : AnsiString("<hr/>\r\n");
    Stream->WriteBuffer(html.data(), int32_t(html.size()));
}

// ---- fields -------------------------------------------------------------------------------------

void TRtObjectField::WriteProps(TRtPropWriter& W)
{
    TRtObject::WriteProps(W);
    W.Str("FieldName", FieldName);
    W.Str("FieldMask", FieldMask);
}

void TRtObjectField::ReadProp(const AnsiString& Name, const TRtPropValue& Value)
{
    if (SameText(Name, "FieldName"))
        FieldName = Value.Str;
    else if (SameText(Name, "FieldMask"))
        FieldMask = Value.Str;
    else
        TRtObject::ReadProp(Name, Value);
}

void TRtObjectField::GetFieldText(bool Measuring, AnsiString& Text)
{
    bool done = false;
    // The owner's event comes first; when it sets done, its text is used as it is, even when
    // empty.
    if (Owner && Owner->OnGetFieldText)
        Text = Owner->OnGetFieldText(Owner, this, done);
    if (!done)
        Text = RtFieldTextProc ? RtFieldTextProc(this, Measuring) : AnsiString();
    if (Text.empty() && !done)
        Text = "<" + FieldName + ">";
}

int32_t TRtObjectField::GetNaturalWidth()
{
    // -1 is returned when no event sets the width.
    int32_t w = -1, h = -1, b = 0;
    if (Owner && Owner->OnGetFieldBounds)
        Owner->OnGetFieldBounds(Owner, this, w, h, b);
    return w;
}

int32_t TRtObjectField::GetNaturalHeight()
{
    int32_t w = -1, h = -1, b = 0;
    if (Owner && Owner->OnGetFieldBounds)
        Owner->OnGetFieldBounds(Owner, this, w, h, b);
    return h;
}

AnsiString GetDefaultFieldText(TRtObjectField* Field, bool Measuring)
{
    TRtRTFText* text = Field->Owner;
    const AnsiString& name = Field->FieldName;
    const bool pageField = SameText(name, "PAGE") || SameText(name, "NEXTPAGE") || SameText(name, "PRIORPAGE");
    // Page fields are marked so their text can be built again when pages change.
    if (pageField || SameText(name, "NUMPAGES"))
        Field->PageDependent = true;
    // A print lays the text out before its first page (PrintingPage < 0): its fields are measured
    // as on the screen then.
    const bool printingPage = text && text->Printing && text->PrintingPage >= 0;
    int32_t page = 1, count = 1;
    if (text) {
        // Pages count from 0 here. Example: painting page 2 with PageNumberOffset 10 gives page
        // 13.
        page = (printingPage ? text->PrintingPage : text->PaintingPage) + 1 + text->PageNumberOffset;
        count = printingPage ? text->PrintedPageCount : Measuring ? text->PageCountForFields() : text->CountPages();
    }
    if (pageField && Measuring && !printingPage) {
        AnsiString nines = IntToStr(count);
        // Measuring off the printer gives as many nines as the page count has digits; example: 123
        // pages give 999.
        std::fill(nines.begin(), nines.end(), '9');
        return nines;
    }
    if (SameText(name, "PAGE"))
        return IntToStr(page);
    if (SameText(name, "NEXTPAGE"))
        return IntToStr(page + 1);
    if (SameText(name, "PRIORPAGE"))
        return page > 1 ? IntToStr(page - 1) : AnsiString(" ");
    if (SameText(name, "NUMPAGES"))
        return IntToStr(count);
    if (SameText(name, "TIME"))
        return toAnsi(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    if (SameText(name, "DATE"))
        return toAnsi(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    if (SameText(name, "PARNUM") && text) {
        // The number of the paragraph that holds the field's character, first = 1.
        TRtObjReferenceList* refs = text->ObjRefList();
        int32_t nr = 1;
        for (TParagraph* p = text->FirstPar; p; p = p->Next, ++nr)
            for (TLine* l = p->Lines; l; l = l->Next)
                for (int32_t i = 0; l->Attrs && i < l->Length; ++i)
                    if (l->Attrs[i].Style.Has(afsIsObject)) {
                        TTextObj* ref = refs->GetTextObj(int32_t(l->Attrs[i].Tag));
                        if (ref && ref->Object == Field)
                            return IntToStr(nr);
                    }
    }
    // An unknown name, or a PARNUM with no matching object, gives an empty string, which
    // GetFieldText shows as the name in brackets.
    return AnsiString();
}

// ---- tag fields ---------------------------------------------------------------------------------

TRtTagField::TRtTagField() = default;

void TRtTagField::WriteProps(TRtPropWriter& W)
{
    TRtObjectField::WriteProps(W);
    W.Str("Code", GetCode());
    W.Str("Tag", GetTag());
    std::vector<AnsiString> items;
    for (int i = 0; i < 5; ++i)
        if (BoxOpt.Has(TRtOneObjectFieldFrameOpt(i)))
            items.emplace_back(FrameOptNames[i]);
    // Only the options set in BoxOpt are written, by their names.
    W.Set("BoxOpt", items);
}

void TRtTagField::ReadProp(const AnsiString& Name, const TRtPropValue& Value)
{
    if (SameText(Name, "Code"))
        SetCode(Value.Str);
    else if (SameText(Name, "Tag"))
        SetTag(Value.Str);
    else if (SameText(Name, "BoxOpt")) {
        // BoxOpt is cleared first, so options missing from the stored set end up off; unknown
        // names are ignored.
        BoxOpt = TRtObjectFieldFrameOpt();
        for (const AnsiString& item : Value.Items)
            for (int i = 0; i < 5; ++i)
                if (SameText(item, FrameOptNames[i]))
                    BoxOpt.Include(TRtOneObjectFieldFrameOpt(i));
    } else
        TRtObjectField::ReadProp(Name, Value);
}

void TRtTagField::GetFieldText(bool, AnsiString& Text)
{
    // The tag, padded by one space on each side, or "<>" with no tag.
    Text = tag_.empty() ? AnsiString("<>") : " " + tag_ + " ";
}

void TRtTagField::WriteHTML(TStream* Stream)
{
    // The code is written as it is, without escaping.
    if (!code_.empty())
        Stream->WriteBuffer(code_.data(), int32_t(code_.size()));
}

// ---- classes by name and extension ------------------------------------------------------------

namespace {

std::vector<std::pair<AnsiString, TRtFieldFactory>>& FieldClasses()
{
    // Built on first use, with each standard page, date and paragraph name mapped to a plain
    // TRtObjectField.
    static std::vector<std::pair<AnsiString, TRtFieldFactory>> classes = [] {
        std::vector<std::pair<AnsiString, TRtFieldFactory>> v;
        for (const char* name : {"PAGE", "NEXTPAGE", "PRIORPAGE", "NUMPAGES", "DATE", "TIME", "PARNUM"})
            v.emplace_back(name, [] { return std::make_unique<TRtObjectField>(); });
        return v;
    }();
    return classes;
}

} // namespace

void RegisterRtFieldClass(const AnsiString& FieldName, TRtFieldFactory Factory)
{
    auto& classes = FieldClasses();
    // A name already present, in any case, gets the new factory; otherwise the name is added.
    for (auto& c : classes)
        if (SameText(c.first, FieldName)) {
            c.second = std::move(Factory);
            return;
        }
    classes.emplace_back(FieldName, std::move(Factory));
}

std::unique_ptr<TRtObjectField> CreateRtFieldObject(const AnsiString& FieldName)
{
    for (const auto& c : FieldClasses())
        if (SameText(c.first, FieldName) && c.second) {
            std::unique_ptr<TRtObjectField> field = c.second();
            if (field)
                field->FieldName = FieldName;
            return field;
        }
    return nullptr;
}

std::unique_ptr<TRtObject> CreateRtObjectByClassName(const AnsiString& ClassName)
{
    const TRtClassFactory* factory = FindRtClass(ClassName);
    if (!factory)
        return nullptr;
    std::unique_ptr<TObject> obj((*factory)());
    // An object that is not a TRtObject is freed by obj on return, and null is returned; otherwise
    // ownership passes to the result.
    auto* rtobj = dynamic_cast<TRtObject*>(obj.get());
    if (!rtobj)
        return nullptr;
    obj.release();
    return std::unique_ptr<TRtObject>(rtobj);
}

std::unique_ptr<TRtObject> ReadRtObjectFromStream(TRtRTFText* Text, TStream* Stream, int32_t& Height,
                                                  int32_t& Width, AnsiString& Name, int32_t& Tag)
{
    Stream->SetPosition(0);
    // The class name is peeked at the stream's start; ReadFromStream rewinds and reads the record
    // again.
    const AnsiString className = ClassNameRecord(*Stream);
    if (className.empty())
        return nullptr;
    std::unique_ptr<TRtObject> obj = CreateRtObjectByClassName(className);
    if (!obj)
        return nullptr;
    // The owner is set before reading so the object can find its reference.
    obj->Owner = Text;
    obj->ReadFromStream(Stream);
    Tag = obj->ObjTag;
    Name = obj->ObjNameValue;
    Width = obj->GetWidthTW();
    Height = obj->GetHeightTW();
    return obj;
}

AnsiString GetRtObjectClassForExt(const AnsiString& Ext)
{
    // A leading dot is added when missing, and the last matching entry wins. Example: "jpg" is
    // looked up as ".jpg", in any case.
    const AnsiString ext = !Ext.empty() && Ext[0] == '.' ? Ext : "." + Ext;
    for (int i = RtObjectClassesForExt.Count() - 1; i >= 0; --i) {
        const AnsiString& entry = RtObjectClassesForExt[i];
        const size_t eq = entry.find('=');
        if (eq != AnsiString::npos && SameText(entry.substr(0, eq), ext))
            return entry.substr(eq + 1, 200);
    }
    return AnsiString();
}

std::unique_ptr<TRtObject> CreateRtObjectForExt(const AnsiString& Ext)
{
    std::unique_ptr<TRtObject> obj = CreateRtObjectByClassName(GetRtObjectClassForExt(Ext));
    if (obj) {
        obj->SetWidthTW(obj->GetNaturalWidth());
        obj->SetHeightTW(obj->GetNaturalHeight());
    }
    return obj;
}

std::unique_ptr<TRtObject> CreateRtObjectForFile(const QString& FileName, bool LinkOnly)
{
    std::unique_ptr<TRtObject> obj = CreateRtObjectByClassName(GetRtObjectClassForExt(toAnsi(ExtractFileExt(FileName))));
    if (!obj)
        return nullptr;
    // The size is zeroed and unmarked, so LoadFromFile takes the natural size.
    obj->Color = clWindow;
    obj->SetWidthTW(0);
    obj->SetHeightTW(0);
    obj->ClearSizeSet();
    if (LinkOnly) {
        // A linked file only records its name; its data is loaded later through OnLoadStream.
        obj->StreamName = toAnsi(FileName);
    } else if (QFileInfo::exists(FileName)) {
        obj->LoadFromFile(FileName);
        // A size still zero after loading falls back to the natural size.
        if (obj->GetWidthTW() == 0)
            obj->SetWidthTW(obj->GetNaturalWidth());
        if (obj->GetHeightTW() == 0)
            obj->SetHeightTW(obj->GetNaturalHeight());
    }
    return obj;
}
