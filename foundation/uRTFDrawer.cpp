/*
 * Turns RTF text into drawable runs and draws them word-wrapped into a box. TRTFBasicDrawer feeds
 * the text to TRTFParser and, from its text, control-word and group callbacks, builds a flat token
 * list: words, spaces, paragraph ends, alignment marks and fields, each with the font in force. It
 * also builds font and colour tables, then measures every token in millimetres. Parse state such
 * as the current destination, skipped groups, list labels, table cells and a stack of saved
 * character formats lives in members reset by ResetParseState. TRTFDrawer breaks the tokens into
 * lines for a width, caches that layout by width and draws the lines with vertical and horizontal
 * alignment and justification.
 */
#include "uRTFDrawer.h"
#include "Consts.h"

#include "Charsets.h"
#include "uDrawContext.h"
#include "uFontcache.h"
#include "uRTFParser.h"
#include "uVectorLib.h"

#include <algorithm>
#include <cmath>

namespace {

// Largest font size in points that a document may ask for; larger or negative
// sizes from a damaged file are held to 0..this.
constexpr int32_t MaxFontSize = 1638;

// Justified lines widen their spaces; the empty break run after a hyphen keeps
// the hyphenated word together.
bool IsStretchableSpace(const TRTFToken& T) { return T.Kind == rtkSpace && !T.Text.empty(); }

}  // namespace

// ---- TRTFToken ----------------------------------------------------------------

void TRTFToken::SetFont(const TFont& Font)
{
    FontName = Font.Name();
    Size = Font.Size();
    Style = Font.Style();
    Color = Font.Color();
    Charset = Font.Charset();
}

void TRTFToken::AssignToFont(TFont& Font) const
{
    // A font named Default is drawn as Arial. When Font already matches it is left untouched;
    // otherwise a copy gets all five attributes and is assigned in one step.
    const AnsiString name = FontName == "Default" ? AnsiString("Arial") : FontName;
    if (Font.Name() == name && Font.Size() == Size && Font.Style() == Style &&
        Font.Color() == Color && Font.Charset() == Charset)
        return;
    TFont f(Font);
    f.SetName(name);
    f.SetSize(Size);
    f.SetStyle(Style);
    f.SetColor(Color);
    f.SetCharset(Charset);
    Font.Assign(f);
}

// ---- TRTFBasicDrawer ------------------------------------------------------------

TRTFBasicDrawer::TRTFBasicDrawer() = default;
TRTFBasicDrawer::~TRTFBasicDrawer() = default;

TRTFToken* TRTFBasicDrawer::GetToken(int Index) const
{
    // Throws EListError for an index outside the list; the returned pointer stays owned by Tokens.
    if (Index < 0 || size_t(Index) >= Tokens.size())
        throw EListError(SListIndexError, {QString::number(Index)});
    return Tokens[size_t(Index)].get();
}

void TRTFBasicDrawer::Clear()
{
    // Only tokens and tables are cleared; parse state is reset separately by ResetParseState.
    Tokens.clear();
    FontTable_.clear();
    ColorTable_.clear();
}

void TRTFBasicDrawer::ResetParseState()
{
    Font = TFont();
    Hidden = false;
    LastDepth = 0;
    Red = Green = Blue = FontNumber = 0;
    Charset = 0;
    DefaultFont = 0;
    Destination = 0;
    SkipDepth = 0;
    Skipping = false;
    InFieldInstruction = false;
    DestinationDepth = 0;
    LabelDepth = 0;
    LabelFirst = LabelEnd = 0;
    // -1 means no cell separator is pending.
    CellEnd = -1;
    SaveStack.clear();
}

void TRTFBasicDrawer::SetRTFText(const AnsiString& Text)
{
    RTFText_ = Text;
    Clear();
    ResetParseState();
    TRTFParser parser;
    // The callbacks are bound before parsing. DoControl and DoGroup reach the parser through
    // Parser for its group depth, so Parser points at this local parser only while Parse runs.
    parser.OnText = [this](TObject* s, const AnsiString& t) { DoText(s, t); };
    parser.OnControl = [this](TObject* s, const AnsiString& w, bool hp, int32_t p) {
        DoControl(s, w, hp, p);
    };
    parser.OnGroup = [this](TObject* s) { DoGroup(s); };
    TMemoryStream stream;
    stream.WriteBuffer(Text.data(), int32_t(Text.size()));
    stream.SetPosition(0);
    Parser = &parser;
    try {
        parser.Parse(stream);
    } catch (...) {
        // Nothing half-read is drawn.
        Parser = nullptr;
        Clear();
        throw;
    }
    Parser = nullptr;
    // Trailing paragraph ends are dropped so the text does not end in empty lines that add height.
    while (!Tokens.empty() && Tokens.back()->Kind == rtkParagraph)
        Tokens.pop_back();
    // Measured once at a fixed 720 pixels per inch; widths and heights come out in millimetres.
    MeasureTokens(720);
    if (OnChange)
        OnChange(this);
}

void TRTFBasicDrawer::AddToken(uint8_t Kind, const AnsiString& Text)
{
    auto token = std::make_unique<TRTFToken>();
    token->Kind = Kind;
    token->Text = Text;
    // Every token takes the character format in force when it is added.
    token->SetFont(Font);
    // The paragraph's first characters give the label before them their size, style and
    // colour, as the editor shows a paragraph's number; an empty paragraph leaves it as it is.
    if (LabelEnd > LabelFirst && LabelDepth == 0 && Kind != rtkAlignment && Kind != rtkSpace) {
        if (Kind != rtkParagraph)
            for (size_t i = LabelFirst; i < LabelEnd; ++i) {
                Tokens[i]->Size = token->Size;
                Tokens[i]->Style = token->Style;
                Tokens[i]->Color = token->Color;
            }
        // Zeroing both ends marks the label as done, so later tokens leave it alone.
        LabelFirst = LabelEnd = 0;
    }
    Tokens.push_back(std::move(token));
}

// A cell ends in a separator, as a tab.
void TRTFBasicDrawer::EndCell()
{
    AddToken(rtkSpace, " ");
    // The separator's index is kept so EndRow can tell whether it is still the last token.
    CellEnd = int32_t(Tokens.size()) - 1;
}

// A row ends its line; the last cell needs no separator.
void TRTFBasicDrawer::EndRow()
{
    // Only a separator that is still the very last token is removed.
    if (CellEnd >= 0 && size_t(CellEnd) + 1 == Tokens.size())
        Tokens.pop_back();
    CellEnd = -1;
    AddToken(rtkParagraph, AnsiString());
}

// The label's characters are text in its font, as the editor draws a number.
void TRTFBasicDrawer::EndLabel()
{
    LabelDepth = 0;
    // LabelEnd closes the range LabelFirst..LabelEnd, which AddToken later gives the format of the
    // first following run.
    LabelEnd = Tokens.size();
    for (size_t i = LabelFirst; i < LabelEnd; ++i)
        Tokens[i]->Charset = DEFAULT_CHARSET;
}

void TRTFBasicDrawer::AddWord(const AnsiString& Word)
{
    // A hyphen is a break opportunity: the word is cut after each hyphen and
    // an empty break run is put behind the piece.
    AnsiString rest = Word;
    // Example: "well-known" gives "well-", an empty space run and "known"; a word ending in '-'
    // gets its break run and no rest.
    for (size_t hyphen = rest.find('-'); hyphen != AnsiString::npos; hyphen = rest.find('-')) {
        AddToken(rtkWord, rest.substr(0, hyphen + 1));
        AddToken(rtkSpace, AnsiString());
        rest.erase(0, hyphen + 1);
    }
    if (!rest.empty())
        AddToken(rest == " " ? rtkSpace : rtkWord, rest);
}

void TRTFBasicDrawer::AddText(const AnsiString& Text)
{
    // A double-byte character is one character, and a word of its own: lines
    // of East-Asian text break between any two characters.
    const int32_t charset = Font.Charset();
    auto pairAt = [&](size_t i) { return i + 1 < Text.size() && IsCharsetLeadByte(charset, uint8_t(Text[i])); };
    if (PerCharacter) {
        for (size_t i = 0; i < Text.size(); ++i) {
            // Example: in per-character mode "ab" gives the words "a" and "b"; a lead byte with
            // its trail byte gives one two-byte word, and a lead byte as the last byte stays a
            // single character.
            const size_t n = pairAt(i) ? 2 : 1;
            AddWord(Text.substr(i, n));
            i += n - 1;
        }
        return;
    }
    size_t start = 0;
    // The loop runs one step past the end so the last word is flushed. Example: "a  b" gives "a",
    // " ", " ", "b": each space is its own run, and no empty word is added between two spaces.
    for (size_t i = 0; i <= Text.size(); ++i) {
        if (i < Text.size() && pairAt(i)) {
            if (i > start)
                AddWord(Text.substr(start, i - start));
            AddWord(Text.substr(i, 2));
            // i moves onto the trail byte, and the next word starts after it.
            start = ++i + 1;
            continue;
        }
        if (i < Text.size() && Text[i] != ' ')
            continue;
        if (i > start)
            AddWord(Text.substr(start, i - start));
        if (i < Text.size())
            AddToken(rtkSpace, " ");
        start = i + 1;
    }
}

void TRTFBasicDrawer::SelectFont(int32_t Number)
{
    if (FontTable_.empty()) {
        Font.SetName("Arial");
        Font.SetCharset(DEFAULT_CHARSET);
        return;
    }
    // An unknown font number falls back to the table's first entry.
    const TRTFFontEntry* entry = &FontTable_.front();
    for (const TRTFFontEntry& e : FontTable_)
        if (e.Number == Number) {
            entry = &e;
            break;
        }
    Font.SetName(entry->Name);
    Font.SetCharset(entry->Charset);
}

TColor TRTFBasicDrawer::TableColor(int32_t Index) const
{
    // An index outside the table gives black.
    if (Index < 0 || size_t(Index) >= ColorTable_.size())
        return clBlack;
    return ColorTable_[size_t(Index)].Color;
}

void TRTFBasicDrawer::ResetCharacterFormat()
{
    SelectFont(DefaultFont);
    Font.SetStyle(0);
    // Plain text is the default font at 10 points, no style, colour-table entry 0 and not hidden.
    Font.SetSize(10);
    Font.SetColor(TableColor(0));
    Hidden = false;
}

void TRTFBasicDrawer::DoControl(TObject*, const AnsiString& Word, bool HasParam, int32_t Param)
{
    // Checked before the Skipping test because a field instruction may sit in a group skipped by
    // '*'; DoText likewise handles the field destination before looking at Skipping.
    if (Destination == 3 && Word == "fldinst")
        InFieldInstruction = true;
    if (Skipping)
        return;
    switch (Destination) {
    case 0: {
        const struct {
            const char* word;
            TFontStyle style;
        } styles[] = {{"b", fsBold}, {"i", fsItalic}, {"ul", fsUnderline}, {"strike", fsStrikeOut}};
        for (const auto& s : styles)
            if (Word == s.word) {
                // \b0 clears the style; \b alone or with any other parameter sets it.
                if (HasParam && Param == 0)
                    Font.SetStyle(Font.Style() & ~s.style);
                else
                    Font.SetStyle(Font.Style() | s.style);
                return;
            }
        const struct {
            const char* word;
            uint8_t alignment;
        } alignments[] = {{"ql", 0}, {"qc", 1}, {"qr", 2}, {"qj", 3}};
        for (const auto& a : alignments)
            if (Word == a.word) {
                AddToken(rtkAlignment, AnsiString());
                Tokens.back()->Alignment = a.alignment;
                return;
            }
        // In the chain below, fs carries half-points, so \fs24 gives 12 points, clamped to
        // 0..MaxFontSize. pard resets the format and adds an alignment mark; par and line both end
        // a paragraph; v without 0 hides text; tab becomes a space.
        if (Word == "ulnone")
            Font.SetStyle(Font.Style() & ~fsUnderline);
        else if (Word == "f")
            SelectFont(Param);
        else if (Word == "fs")
            Font.SetSize(std::clamp(Param / 2, 0, MaxFontSize));
        else if (Word == "cf")
            Font.SetColor(TableColor(Param));
        else if (Word == "plain")
            ResetCharacterFormat();
        else if (Word == "pard") {
            ResetCharacterFormat();
            AddToken(rtkAlignment, AnsiString());
        } else if (Word == "par" || Word == "line")
            AddToken(rtkParagraph, AnsiString());
        else if (Word == "v")
            Hidden = !(HasParam && Param == 0);
        else if (Word == "tab")
            AddText(" ");
        else if (Word == "cell" || Word == "nestcell")
            EndCell();
        else if (Word == "row")
            EndRow();
        else if (Word == "listtext" || Word == "pntext") {
            // The label's group depth and first token are noted; the label ends when that group
            // closes.
            LabelDepth = Parser->Depth();
            LabelFirst = LabelEnd = Tokens.size();
        }
        else if (Word == "fonttbl" || Word == "colortbl" || Word == "field") {
            // The font table, colour table and field are entered at the current depth and left in
            // DoGroup when the depth drops below it.
            Destination = Word == "fonttbl" ? 1 : Word == "colortbl" ? 2 : 3;
            DestinationDepth = Parser->Depth();
        } else if (Word == "deff")
            DefaultFont = Param;
        else if (Word == "*") {
            // A '*' group is skipped, whatever follows, until its depth is left.
            SkipDepth = Parser->Depth();
            Skipping = true;
        }
        break;
    }
    case 1:
        // Inside the font table, f and fcharset collect the number and charset of the entry whose
        // name comes next as text.
        if (Word == "f")
            FontNumber = Param;
        else if (Word == "fcharset")
            Charset = Param;
        break;
    case 2:
        // Components gather until the next ';' arrives in DoText.
        if (Word == "red")
            Red = Param;
        else if (Word == "green")
            Green = Param;
        else if (Word == "blue")
            Blue = Param;
        break;
    default:
        break;
    }
}

void TRTFBasicDrawer::DoText(TObject*, const AnsiString& Text)
{
    if (Destination == 3) {
        if (InFieldInstruction) {
            // The instruction text is shown in angle brackets and kept as FieldCode. Only the
            // first text after fldinst is taken, and any other text inside the field is not shown.
            AddToken(rtkField, "<" + Text + ">");
            Tokens.back()->FieldCode = Text;
            InFieldInstruction = false;
        }
        return;
    }
    if (Skipping)
        return;
    switch (Destination) {
    case 0:
        if (!Hidden)
            AddText(Text);
        break;
    case 1: {
        // The name's last character, the ';' ending the entry, is cut off; a font that is not
        // installed becomes Arial, and the charset is held to 0..255.
        AnsiString name = Text.substr(0, Text.size() - 1);
        if (!IsFontInstalled(name))
            name = "Arial";
        FontTable_.push_back({name, FontNumber, TFontCharset(std::clamp(Charset, 0, 255))});
        break;
    }
    case 2:
        if (Text == ";") {
            // Components outside 0..255 from a damaged file are held to that range.
            const int r = std::clamp(Red, 0, 255), g = std::clamp(Green, 0, 255),
                      b = std::clamp(Blue, 0, 255);
            // Example: \red255\green0\blue0; gives the entry "255 0 0". The components then
            // restart at 0, so a bare ';' adds black.
            ColorTable_.push_back({Format("%d %d %d", {r, g, b}), RGB(uint8_t(r), uint8_t(g), uint8_t(b))});
            Red = Green = Blue = 0;
        }
        break;
    default:
        break;
    }
}

void TRTFBasicDrawer::DoGroup(TObject*)
{
    // Skip, destination and label each end when the depth drops below the depth at which they
    // started, that is, when their group closes.
    const int32_t depth = Parser->Depth();
    if (depth < SkipDepth) {
        SkipDepth = 0;
        Skipping = false;
    }
    if (depth < DestinationDepth) {
        DestinationDepth = 0;
        Destination = 0;
    }
    if (depth < LabelDepth)
        EndLabel();
    // A depth not above the previous one pops the saved format; a deeper one pushes the current
    // format. A closing group thus restores what was in force when it opened.
    if (depth <= LastDepth) {
        if (!SaveStack.empty()) {
            const TRTFSave& save = SaveStack.back();
            Font.SetName(save.FontName);
            Font.SetSize(save.Size);
            Font.SetStyle(save.Style);
            Font.SetColor(save.Color);
            Font.SetCharset(save.Charset);
            Hidden = save.Hidden;
            SaveStack.pop_back();
        }
    } else {
        SaveStack.push_back({Font.Name(), Font.Size(), Font.Style(), Font.Color(), Font.Charset(), Hidden});
    }
    LastDepth = depth;
}

void TRTFBasicDrawer::MeasureTokens(int PixelsPerInch)
{
    TFont font;
    font.SetPixelsPerInch(PixelsPerInch);
    for (const auto& token : Tokens) {
        token->AssignToFont(font);
        const TFontInfo& info = FontCache.GetFontInfo(font);
        // scale turns font units into millimetres: -Height pixels per em divided by EmSquare units
        // per em, then by pixels per inch, times 25.4. Example: Height -100 at 720 ppi with
        // EmSquare 2048 gives 100 / 2048 / 720 * 25.4, about 0.0017 mm per unit.
        const double scale = double(-font.Height()) / info.EmSquare / PixelsPerInch * 25.4;
        const TTextMetric& tm = info.TextMetric;
        token->Height = float(scale * (tm.tmHeight + tm.tmExternalLeading));
        token->Ascent = float(scale * tm.tmAscent);
        token->CharRight.clear();
        token->Width = 0;
        if (token->Kind == rtkWord || token->Kind == rtkSpace || token->Kind == rtkField) {
            // CharRight holds each character's right edge from the run's start, so its last entry
            // is the run's width; paragraph and alignment runs keep width 0 but still get a
            // height.
            float right = 0;
            token->CharRight.reserve(token->Text.size());
            for (const int32_t w : info.TextWidths(token->Text)) {
                right += float(scale * w);
                token->CharRight.push_back(right);
            }
            token->Width = right;
        }
    }
}

// ---- TRTFDrawer -------------------------------------------------------------------

void TRTFDrawer::SetRTFText(const AnsiString& Text)
{
    TRTFBasicDrawer::SetRTFText(Text);
    // -1 forces a new layout at the next Draw.
    LayoutWidth_ = -1;
}

void TRTFDrawer::Clear()
{
    TRTFBasicDrawer::Clear();
    Lines.clear();
    LayoutWidth_ = -1;
    TotalHeight_ = 0;
}

TRTFLine* TRTFDrawer::GetLine(int Index) const
{
    if (Index < 0 || size_t(Index) >= Lines.size())
        throw EListError(SListIndexError, {QString::number(Index)});
    return Lines[size_t(Index)].get();
}

void TRTFDrawer::AddLine(int First, int Last, uint8_t Alignment)
{
    // The range is inclusive; Last below First is an empty range.
    bool onlyAlignment = true;
    for (int i = First; i <= Last; ++i)
        if (Tokens[size_t(i)]->Kind != rtkAlignment) {
            onlyAlignment = false;
            break;
        }
    if (onlyAlignment)  // also when the range is empty
        return;
    auto line = std::make_unique<TRTFLine>();
    line->First = First;
    line->Last = Last;
    line->Alignment = Alignment;
    Lines.push_back(std::move(line));
}

void TRTFDrawer::LayoutLines(float Width)
{
    // With no tokens or a negative width, the old lines stay.
    if (Tokens.empty() || Width < 0)
        return;
    Lines.clear();
    const int count = int(Tokens.size());
    float x = 0;
    int s = 0;  // first run of the line being filled
    int b = 0;  // last break opportunity in it; b == s when there is none
    uint8_t a = 0;
    int i = 0;
    // Greedy fill. Example with width 50 and runs aa(20) space(5) bb(20) space(5) cc(20): x
    // reaches 50 after the second space, and cc would overflow. The line then runs aa..bb, the
    // space at b is dropped, and cc starts the next line at x = 20.
    while (i < count) {
        const TRTFToken& t = *Tokens[size_t(i)];
        switch (t.Kind) {
        case rtkParagraph:
            // The paragraph run itself lies in the range, so AddLine never skips this line and
            // Lines.back() is the line just added.
            AddLine(s, i, a);
            Lines.back()->ParagraphEnd = true;
            x = 0;
            s = b = i + 1;
            break;
        case rtkAlignment:
            a = t.Alignment;
            break;
        case rtkSpace:
            if (x + t.Width > Width) {
                // the space at the end of a full line is dropped
                AddLine(s, i - 1, a);
                x = 0;
                s = b = i + 1;
            } else {
                // Empty break runs after hyphens have width 0 and become break points here too.
                b = i;
                x += t.Width;
            }
            break;
        default:  // word or field
            if (x + t.Width > Width) {
                if (b != s) {
                    // wrap at the last break and lay out the runs after it again
                    AddLine(s, b - 1, a);
                    x = 0;
                    s = b + 1;
                    i = s;
                    b = s;
                } else {
                    // With no break, the line ends before the word, which starts the next line
                    // even if it alone is wider than Width; when the word is first on its line,
                    // the range is empty and no line is added.
                    AddLine(s, i - 1, a);
                    x = 0;
                    s = b = i;
                }
            }
            x += Tokens[size_t(i)]->Width;
            break;
        }
        ++i;
    }
    // Remaining runs form the last line, marked as a paragraph end so justification never
    // stretches it.
    if (s < count)
        AddLine(s, count - 1, a);
    if (!Lines.empty())
        Lines.back()->ParagraphEnd = true;

    TotalHeight_ = 0;
    for (const auto& line : Lines) {
        line->Height = 0;
        line->Width = 0;
        line->SpaceCount = 0;
        for (int k = line->First; k <= line->Last; ++k) {
            const TRTFToken& t = *Tokens[size_t(k)];
            line->Height = std::max(line->Height, t.Height);
            line->Width += t.Width;
            if (IsStretchableSpace(t))
                ++line->SpaceCount;
        }
        TotalHeight_ += line->Height;
    }
    LayoutWidth_ = Width;
}

void TRTFDrawer::Draw(TDrawContext& DC, uint8_t HorzAlign, float CX, float CY, float W, float H,
                      uint8_t VertAlign)
{
    // The layout is reused while the width stays the same.
    if (LayoutWidth_ != double(W))
        LayoutLines(W);

    DC.GetBrush().SetStyle(bsClear);
    float y;
    // VertAlign 1 centres and 2 puts the text at the bottom; anything else puts it at the top. The
    // clamp below makes text taller than the box start at the top edge.
    switch (VertAlign) {
    case 1: y = CY - TotalHeight_ / 2; break;
    case 2: y = CY + H / 2 - TotalHeight_; break;
    default: y = CY - H / 2; break;
    }
    y = std::max(y, CY - H / 2);

    for (size_t n = 0; n < Lines.size(); ++n) {
        TRTFLine& line = *Lines[n];
        // The first line is always drawn; later lines that would end below the box are cut, with
        // 0.05 of slack for rounding.
        if (n > 0 && y + line.Height > CY + H / 2 + 0.05f)
            break;
        // Device metrics of the line's runs, so that baselines of different
        // sizes line up at this resolution.
        line.Ascent = 0;
        line.DeviceAscent = 0;
        for (int k = line.First; k <= line.Last; ++k) {
            TRTFToken& t = *Tokens[size_t(k)];
            if (t.Kind != rtkWord && t.Kind != rtkSpace && t.Kind != rtkField)
                continue;
            t.AssignToFont(*DC.Font);
            TTextMetric tm;
            DC.GetTextMetrics(tm);
            t.DeviceHeight = tm.tmHeight;
            t.DeviceAscent = tm.tmAscent;
            line.DeviceAscent = std::max(line.DeviceAscent, t.DeviceAscent);
            line.Ascent = std::max(line.Ascent, t.Ascent);
        }

        float x = CX - W / 2;
        // HorzAlign 1 centres, 2 right-aligns and 3 justifies from the left; the line never starts
        // left of the box.
        if (HorzAlign == 1)
            x = CX - line.Width / 2;
        else if (HorzAlign == 2)
            x = CX + W / 2 - line.Width;
        x = std::max(x, CX - W / 2);
        const bool stretch = HorzAlign == 3 && !line.ParagraphEnd && line.SpaceCount > 0;
        for (int k = line.First; k <= line.Last; ++k) {
            const TRTFToken& t = *Tokens[size_t(k)];
            if (t.Kind == rtkParagraph || t.Kind == rtkAlignment)
                continue;
            t.AssignToFont(*DC.Font);
            // Each run is placed so that its baseline, its device ascent below its top, falls at
            // line.Ascent below the line's top, lining up runs of different sizes.
            const float a = VectorLength(DC.DeviceVectorToPage(t.DeviceAscent, 0));
            DC.TextOut(t.Text, 0, x, y + line.Ascent - a);
            x += t.Width;
            if (stretch && IsStretchableSpace(t))
                x += (W - line.Width) / line.SpaceCount;
        }
        y += line.Height;
    }
}
