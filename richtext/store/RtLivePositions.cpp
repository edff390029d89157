/*
 * Keeps the addresses of the fields in which holders store their positions and object references,
 * and rewrites those fields in place when the edit code reports a change. Each change method walks
 * the registered positions, plus those that ForEachExtra or ForEachExtraOn hand over, through
 * Visit or VisitLine, and moves, clamps or clears the ones that point at what changed. OffsetsIn
 * and PlaceOffsets bracket a rebuild of one paragraph's lines. ChainOffsetsIn and PlaceInChains
 * bracket a whole-chain replacement. Each pair turns positions into character offsets and back. A
 * holder must leave through Remove before its memory goes, since later changes write through the
 * stored addresses.
 */
#include "RtLivePositions.h"

#include "RtDefs.h"

#include <algorithm>

void TRtLivePositions::Add(TParagraph*& Par, TLine*& Line, int32_t& Pos, bool Caret)
{
    // The addresses of the holder's own fields are stored, so those fields must stay at these
    // addresses until Remove drops them.
    positions_.push_back({&Par, &Line, &Pos, Caret});
}

// A paragraph alone keeps no line or offset field; Visit lends it a local empty line, so changes
// made to L and Pos never reach the holder.
void TRtLivePositions::Add(TParagraph*& Par) { positions_.push_back({&Par, nullptr, nullptr, false}); }

void TRtLivePositions::Add(TTextObj*& Entry) { entries_.push_back(&Entry); }

void TRtLivePositions::Add(TRtObjectBase*& Object) { objects_.push_back(&Object); }

// Matching by address range drops every field a holder registered in one call, for example with
// Size set to the size of the holder object. std::less gives an order even for pointers into
// unrelated objects. A position is matched by its paragraph field only.
void TRtLivePositions::Remove(const void* Holder, size_t Size)
{
    const auto* from = static_cast<const char*>(Holder);
    auto inside = [&](const void* Field) {
        const auto* f = static_cast<const char*>(Field);
        return std::less_equal<const char*>()(from, f) && std::less<const char*>()(f, from + Size);
    };
    std::erase_if(positions_, [&](const TPosition& p) { return inside(p.Par); });
    std::erase_if(entries_, [&](TTextObj** e) { return inside(e); });
    std::erase_if(objects_, [&](TRtObjectBase** o) { return inside(o); });
}

template <typename TFn>
void TRtLivePositions::Visit(const TFn& Fn)
{
    for (const TPosition& p : positions_) {
        if (p.Line) {
            Fn(*p.Par, *p.Line, *p.Pos, p.Caret);
            continue;
        }
        // Paragraph-only positions get a throwaway line and offset and never count as carets, so
        // one callback shape serves both kinds.
        TLine* line = nullptr;
        int32_t pos = 0;
        Fn(*p.Par, line, pos, false);
    }
    // Extra positions are always passed as non-carets.
    if (ForEachExtra)
        ForEachExtra([&](TParagraph*& P, TLine*& L, int32_t& Pos) { Fn(P, L, Pos, false); });
}

void TRtLivePositions::ParagraphGoes(const TParagraph* Par, TParagraph* To)
{
    // Without this test, every position that has no paragraph would match a null Par.
    if (!Par)
        return;
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        if (P != Par)
            return;
        P = To;
        L = To ? To->Lines : nullptr;
        Pos = 0;
    });
}

void TRtLivePositions::ChainGoes(const TParagraph* First)
{
    std::vector<const TParagraph*> chain;
    for (const TParagraph* p = First; p; p = p->Next)
        chain.push_back(p);
    if (chain.empty())
        return;
    // Sorting the chain's addresses turns the test for each position into a binary search instead
    // of a walk along the chain.
    std::sort(chain.begin(), chain.end(), std::less<const TParagraph*>());
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        if (!P || !std::binary_search(chain.begin(), chain.end(), P, std::less<const TParagraph*>()))
            return;
        P = nullptr;
        L = nullptr;
        Pos = 0;
    });
}

void TRtLivePositions::LineGoes(const TLine* Line, TLine* To, int32_t ToPos)
{
    // A null Line would otherwise match every position that has no line.
    if (!Line)
        return;
    Visit([&](TParagraph*&, TLine*& L, int32_t& Pos, bool) {
        if (L != Line)
            return;
        L = To;
        // Example: ToPos 12 onto a line of length 5 gives 5; without To the position ends on no
        // line at 0.
        Pos = To ? std::clamp<int32_t>(ToPos, 0, To->Length) : 0;
    });
}

void TRtLivePositions::LineSplits(const TLine* Line, int32_t At, TLine* Rest)
{
    Visit([&](TParagraph*&, TLine*& L, int32_t& Pos, bool Caret) {
        // Example: with At = 4, a position at 7 goes to Rest at 3 and a non-caret at 4 goes to
        // Rest at 0. A caret at 4 and any position at 3 stay on Line.
        if (L != Line || Pos < At || (Pos == At && Caret))
            return;
        L = Rest;
        Pos -= At;
    });
    // A cut at 0 moves the whole line, so positions at the end of the non-empty line before (the
    // same place in the paragraph) follow it to Rest's start.
    if (At == 0)
        EndsBeforeGo(Line, Rest, 0);
}

template <typename TFn>
void TRtLivePositions::VisitLine(const TLine* Line, const TFn& Fn)
{
    // Paragraph-only positions have no line field and are skipped. ForEachExtraOn may hand over
    // positions on other lines, which is why the extra ones are tested again.
    for (const TPosition& p : positions_)
        if (p.Line && *p.Line == Line)
            Fn(*p.Line, *p.Pos, p.Caret);
    if (ForEachExtraOn)
        ForEachExtraOn(Line, [&](TParagraph*&, TLine*& L, int32_t& Pos) {
            if (L == Line)
                Fn(L, Pos, false);
        });
}

void TRtLivePositions::CharsInserted(TLine* Line, int32_t At, int32_t Count)
{
    VisitLine(Line, [&](TLine*&, int32_t& Pos, bool Caret) {
        // Example: At = 3, Count = 2 takes a position at 3 to 5 and one at 6 to 8; a caret at 3
        // and any position at 2 stay.
        if (Pos > At || (Pos == At && !Caret))
            Pos += Count;
    });
    // Characters put at a line's start come before the character that a position at the previous
    // line's end stands on, so such positions follow to Count on this line.
    if (At == 0)
        EndsBeforeGo(Line, Line, Count);
}

void TRtLivePositions::EndsBeforeGo(const TLine* Line, TLine* To, int32_t ToPos)
{
    // The step back is taken only from an empty line, so the walk crosses empty lines and stops
    // after the first non-empty one. Line must not be null.
    for (const TLine* l = Line->Prior; l; l = l->Length > 0 ? nullptr : l->Prior)
        VisitLine(l, [&](TLine*& L, int32_t& Pos, bool Caret) {
            // Only positions at or past that line's end move; carets there stay.
            if (Pos < l->Length || Caret)
                return;
            L = To;
            Pos = ToPos;
        });
}

void TRtLivePositions::CharsDeleted(const TLine* Line, int32_t At, int32_t Count)
{
    VisitLine(Line, [&](TLine*&, int32_t& Pos, bool) {
        // Example: At = 2, Count = 3 takes 4, which lies on a deleted character, to 2, and takes 7
        // to 4.
        if (Pos > At)
            Pos = std::max(At, Pos - Count);
    });
}

void TRtLivePositions::LineJoins(const TLine* Line, TLine* To, int32_t At, int32_t Skip)
{
    Visit([&](TParagraph*&, TLine*& L, int32_t& Pos, bool) {
        if (L != Line)
            return;
        L = To;
        // Example: Skip = 2, At = 10 takes 5 to 13, and takes 1, inside the skipped part, to 10.
        Pos = At + std::max(Pos - Skip, 0);
    });
}

void TRtLivePositions::LinesMove(const TParagraph* From, TParagraph* To)
{
    Visit([&](TParagraph*& P, TLine*& L, int32_t&, bool) {
        // A position with no line cannot show which paragraph its line went to, so it stays in
        // From.
        if (P != From || !L)
            return;
        // Each matching position scans To's lines once.
        for (const TLine* l = To->Lines; l; l = l->Next)
            if (l == L) {
                P = To;
                return;
            }
    });
}

void TRtLivePositions::ParagraphJoins(const TParagraph* From, TParagraph* To)
{
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        if (P != From)
            return;
        P = To;
        // Positions on a line that now belongs to To keep it; all others, those with no line
        // included, go to To's first line at 0. To must not be null.
        for (const TLine* l = To->Lines; l; l = l->Next)
            if (l == L)
                return;
        L = To->Lines;
        Pos = 0;
    });
}

bool TRtLivePositions::EndsInWrap(const TLine* L)
{
    // Character 10 is the line feed. An empty line, or a paragraph's last line, never counts as
    // wrapped.
    return L && L->Next && L->Length > 0 && L->Chars[L->Length - 1] != 10;
}

namespace {

// Offset within the lines from First: on the character behind it (at a line's end, at the next
// line's start; with LineEnd, at the end of a wrapped line that ends there), never between the lead
// and the trail byte of a double-byte character.
void PlaceOnLines(TLine* First, int32_t Offset, TLine*& L, int32_t& Pos, bool LineEnd = false)
{
    TLine* l = First;
    int32_t start = 0;
    // Example: with lines of 5 and 4 characters, Offset 5 lands at the second line's 0, or, with
    // LineEnd and a wrapped first line, at the first line's 5. Offset 20 stops on the last line
    // and is clamped to 4. An empty line stops the walk once the offset reaches its start.
    while (l && l->Next && (Offset > start + l->Length || (Offset == start + l->Length && l->Length > 0 &&
                                                           !(LineEnd && TRtLivePositions::EndsInWrap(l))))) {
        start += l->Length;
        l = l->Next;
    }
    L = l;
    Pos = l ? std::clamp<int32_t>(Offset - start, 0, l->Length) : 0;
    // A position on the trail byte of a double-byte pair steps back onto its lead byte; lines
    // without attributes are not checked.
    if (l && l->Attrs && Pos > 0 && Pos < l->Length && l->Attrs[Pos].Style.Has(afsDBCSTwo))
        --Pos;
}

}  // namespace

TRtLivePositions::TKeptOffsets TRtLivePositions::OffsetsIn(const TParagraph* Par)
{
    TKeptOffsets kept;
    // A null Par yields no offsets, so PlaceOffsets returns at once.
    if (!Par)
        return kept;
    // Par's lines by address with their first character's offset, made at the first position in Par.
    std::vector<std::pair<const TLine*, int32_t>> lines;
    auto below = [](const auto& A, const TLine* B) { return std::less<const TLine*>()(A.first, B); };
    std::vector<std::pair<TKeptOffsets::THolder, int32_t>> found;
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        if (P != Par)
            return;
        // The line table is built once, at the first position found in Par, so a paragraph that
        // holds no position costs no walk over its lines.
        if (lines.empty()) {
            int32_t before = 0;
            for (const TLine* l = Par->Lines; l; l = l->Next) {
                lines.emplace_back(l, before);
                before += l->Length;
            }
            std::sort(lines.begin(), lines.end(), [&](const auto& A, const auto& B) { return below(A, B.first); });
        }
        const auto it = std::lower_bound(lines.begin(), lines.end(), L, below);
        // On no line of its own: the paragraph's start.
        const bool own = L && it != lines.end() && it->first == L;
        // The holder's line and offset are kept beside the offset, so PlaceOffsets can tell
        // whether the holder was changed in between.
        found.push_back({{&P, L, Pos, own && Pos == L->Length && TRtLivePositions::EndsInWrap(L)},
                         own ? it->second + std::clamp<int32_t>(Pos, 0, L->Length) : 0});
    });
    // Sorted by holder field address so that PlaceOffsets can binary-search each holder; Holders
    // and Offsets stay in step by index.
    std::sort(found.begin(), found.end(),
              [](const auto& A, const auto& B) { return std::less<const void*>()(A.first.Par, B.first.Par); });
    for (const auto& [holder, offset] : found) {
        kept.Holders.push_back(holder);
        kept.Offsets.push_back(offset);
    }
    return kept;
}

void TRtLivePositions::PlaceOffsets(TParagraph* Par, TLine* FirstLine, const TKeptOffsets& Kept)
{
    if (Kept.Offsets.empty())
        return;
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        if (P != Par)
            return;
        // Matched by holder: holders may come, go or change between the two calls.
        const auto it = std::lower_bound(Kept.Holders.begin(), Kept.Holders.end(), &P, [](const auto& H, auto* Field) {
            return std::less<const void*>()(H.Par, Field);
        });
        // A position that has moved since, or a holder registered since, finds no matching record
        // and goes to offset 0, the start of the first new line.
        const bool same = it != Kept.Holders.end() && it->Par == &P && it->Line == L && it->Pos == Pos;
        const int32_t offset = same ? Kept.Offsets[size_t(it - Kept.Holders.begin())] : 0;
        PlaceOnLines(FirstLine, offset, L, Pos, same && it->LineEnd);
    });
}

namespace {

// The paragraphs of the chains from Heads by address, with their chain and the offset of their start.
struct TParPlace {
    const TParagraph* Par;
    size_t Chain;
    int32_t Start;
};
std::vector<TParPlace> ParPlaces(const std::vector<TParagraph*>& Heads, std::vector<std::u16string>* Chars)
{
    // Example: a chain of "ab" and "cde" yields the characters ab, the separator and cde, with
    // starts 0 and 3. Each line character is widened to one char16_t.
    std::vector<TParPlace> places;
    for (size_t c = 0; c < Heads.size(); ++c) {
        std::u16string chars;
        for (const TParagraph* p = Heads[c]; p; p = p->Next) {
            if (p != Heads[c])
                chars += char16_t(0x100);
            places.push_back({p, c, int32_t(chars.size())});
            for (const TLine* l = p->Lines; l; l = l->Next)
                for (int32_t i = 0; i < l->Length; ++i)
                    chars += char16_t(l->Chars[i]);
        }
        if (Chars)
            Chars->push_back(std::move(chars));
    }
    // Sorted by paragraph address for PlaceOf's binary search.
    std::sort(places.begin(), places.end(),
              [](const TParPlace& A, const TParPlace& B) { return std::less<const TParagraph*>()(A.Par, B.Par); });
    return places;
}

const TParPlace* PlaceOf(const std::vector<TParPlace>& Places, const TParagraph* Par)
{
    const auto it = std::lower_bound(Places.begin(), Places.end(), Par, [](const TParPlace& A, const TParagraph* B) {
        return std::less<const TParagraph*>()(A.Par, B);
    });
    return it != Places.end() && it->Par == Par ? &*it : nullptr;
}

// The offset of (Line, Pos) in Par; -1 for a line not in it.
int32_t OffsetInPar(const TParagraph* Par, const TLine* Line, int32_t Pos)
{
    int32_t before = 0;
    for (const TLine* l = Par->Lines; l; l = l->Next) {
        if (l == Line)
            return before + std::clamp<int32_t>(Pos, 0, l->Length);
        before += l->Length;
    }
    return -1;
}

int32_t ParLength(const TParagraph* Par)
{
    int32_t n = 0;
    for (const TLine* l = Par->Lines; l; l = l->Next)
        n += l->Length;
    return n;
}

}  // namespace

TRtLivePositions::TChainOffsets TRtLivePositions::ChainOffsetsIn(const std::vector<TParagraph*>& Heads)
{
    TChainOffsets kept;
    const std::vector<TParPlace> places = ParPlaces(Heads, &kept.Chars);
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        // Positions on no paragraph, or in no listed chain, are not kept, and PlaceInChains leaves
        // them alone.
        if (const TParPlace* place = P ? PlaceOf(places, P) : nullptr)
            // On no line of its own: the paragraph's start.
            kept.Held.push_back({&P, place->Chain, place->Start + std::max(OffsetInPar(P, L, Pos), 0)});
    });
    // PlaceInChains finds each holder in this order by binary search.
    std::sort(kept.Held.begin(), kept.Held.end(), [](const auto& A, const auto& B) {
        return std::less<const void*>()(A.Par, B.Par);
    });
    return kept;
}

void TRtLivePositions::PlaceInChains(const std::vector<TParagraph*>& Heads, const TChainOffsets& Kept,
                                     const std::vector<const void*>& Skip)
{
    if (Kept.Held.empty())
        return;
    std::vector<std::u16string> chars;
    const std::vector<TParPlace> places = ParPlaces(Heads, &chars);
    // Each chain's changed middle: its unchanged start and end, and how much it grew.
    struct TChange {
        int32_t Head = 0, ChangedEnd = 0, Grown = 0;
    };
    // Chains past the shorter of the two lists get no change record, and their positions are left
    // where they are.
    std::vector<TChange> changes(std::min(chars.size(), Kept.Chars.size()));
    for (size_t c = 0; c < changes.size(); ++c) {
        const std::u16string& was = Kept.Chars[c];
        const std::u16string& now = chars[c];
        const size_t shorter = std::min(was.size(), now.size());
        size_t head = 0;
        while (head < shorter && was[head] == now[head])
            ++head;
        size_t tail = 0;
        // The tail is bounded by what the head left, so the two never overlap; identical strings
        // give an empty middle.
        while (tail < shorter - head && was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        // Example: was abcXYdef and now abcZdef give Head 3, ChangedEnd 5 and Grown -1.
        changes[c] = {int32_t(head), int32_t(was.size() - tail), int32_t(now.size()) - int32_t(was.size())};
    }
    Visit([&](TParagraph*& P, TLine*& L, int32_t& Pos, bool) {
        const auto it = std::lower_bound(Kept.Held.begin(), Kept.Held.end(), &P, [](const auto& H, auto* Field) {
            return std::less<const void*>()(H.Par, Field);
        });
        // Holders registered since the offsets were taken, and those listed in Skip, are left as
        // they are.
        if (it == Kept.Held.end() || it->Par != &P || std::find(Skip.begin(), Skip.end(), &P) != Skip.end())
            return;
        if (it->Chain >= changes.size())
            return;
        const TChange& change = changes[it->Chain];
        int32_t offset = it->Offset;
        // Continuing the example: offset 6 (e) becomes 5, offset 3 (X) becomes 4, which is behind
        // Z, and offset 1 stays.
        if (offset >= change.ChangedEnd)
            offset += change.Grown;
        else if (offset >= change.Head)
            offset = change.ChangedEnd + change.Grown;
        // Left alone where it already is.
        if (const TParPlace* now = P ? PlaceOf(places, P) : nullptr; now && now->Chain == it->Chain) {
            const int32_t inPar = OffsetInPar(P, L, Pos);
            if (inPar >= 0 && now->Start + inPar == offset)
                return;
        }
        P = Heads[it->Chain];
        int32_t start = 0;
        // Each paragraph end counts one, so start steps by length + 1, and an offset equal to a
        // paragraph's length stays at that paragraph's end. Example with ab and cde: offset 4
        // passes ab (start 3) and lands on d.
        while (P && P->Next && offset > start + ParLength(P)) {
            start += ParLength(P) + 1;
            P = P->Next;
        }
        // A nil head leaves P null, which clears the position.
        L = nullptr;
        Pos = 0;
        if (P)
            PlaceOnLines(P->Lines, offset - start, L, Pos);
    });
}

void TRtLivePositions::ObjectGoes(const TTextObj* Entry, const TRtObjectBase* Object)
{
    // A null argument matches no field.
    for (TTextObj** e : entries_)
        if (Entry && *e == Entry)
            *e = nullptr;
    for (TRtObjectBase** o : objects_)
        if (Object && *o == Object)
            *o = nullptr;
    if (OnObjectGoes)
        OnObjectGoes(Entry, Object);
}
