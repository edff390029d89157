#pragma once
// Checks the paragraphs' Index values against a walk of the chain.
#include "RtRtfTxt.h"

// The paragraphs whose place the text would give otherwise than a walk from FirstPar: while the
// text holds its indices current every paragraph's Index, and then the place of the cursor's
// paragraph as ParIndexOf answers it.
inline int ParIndexMismatches(TRtRTFText& Text)
{
    int mismatches = 0;
    if (Text.ParIndicesCurrent()) {
        int32_t n = 0;
        for (const TParagraph* p = Text.FirstPar; p; p = p->Next, ++n)
            mismatches += p->Index != n;
    }
    if (Text.CursorPar)
        mismatches += Text.ParIndexOf(Text.CursorPar) != TRtRTFText::CountParsTo(Text.FirstPar, Text.CursorPar) - 1;
    return mismatches;
}
