/*
 * Stores named values as records appended to a stream: a file header, then records each made of a
 * fixed header (marker, section name, key, data length) and the data bytes, both XORed with the
 * current Key. Writes encode a record and append it. Reads find a record through the index that
 * BuildIndex makes over the whole stream (TDataFile builds it when it opens an existing file).
 * Without an index they scan forward from where the last scan stopped, remembering every record
 * passed. Both use open-addressed hash tables over case-folded names: one keyed by section and
 * key, one by section alone for the any-key query. Typed reads and writes store their values
 * little-endian on top of ReadBuffer, ReadRecord and WriteBuffer.
 */
#include "uDataFile.h"
#include "Consts.h"

#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <sys/stat.h>

namespace {

// Written without its terminating NUL at the start of the file header; the rest of that header is
// zeros except the int32 1 at offset 16.
constexpr char kSignature[] = "Qw DataFile";
// A key equal to this asks for any record of the section: lookups then use the section-only table
// and ScanFor ignores the record's key.
constexpr char kAnyKey[] = "$$test";
// Passed as the key when hashing for an any-key lookup; only the section hash is used then.
const AnsiString kNoKey;
// Record header layout: int32 marker at 0, the section name field, the key field, then the int32
// data length.
constexpr int32_t kNameOffset = 4;
constexpr int32_t kKeyOffset = kNameOffset + DataFileNameSize;
constexpr int32_t kLengthOffset = kKeyOffset + DataFileKeySize;

void PutI32(uint8_t* p, int32_t v)
{
    // Little-endian by explicit shifts, so the byte order in the stream does not depend on the
    // host.
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t GetI32(const uint8_t* p)
{
    // Inverse of PutI32: byte 0 is the lowest.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Text of a fixed field up to its first NUL.
AnsiString FieldText(const uint8_t* p, int32_t size)
{
    // With no NUL in the field, all size bytes become the text.
    const auto* end = std::find(p, p + size, uint8_t(0));
    return AnsiString(reinterpret_cast<const char*>(p), size_t(end - p));
}

// A text up to its first NUL.
AnsiString UpToNul(const AnsiString& s)
{
    // find returns npos when there is no NUL, and min then keeps the whole text.
    return s.substr(0, std::min(s.size(), s.find('\0')));
}

// Sections and keys match ignoring case: equal after folding every byte to
// its upper case in the code page. The index hashes the same folded bytes.
using TFoldTable = std::array<char, 256>;

const TFoldTable& FoldTable()
{
    // Built once on first use with one AnsiUpperCase per byte value, so comparing and hashing fold
    // by table lookup.
    static const TFoldTable table = [] {
        TFoldTable t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = AnsiUpperCase(AnsiString(1, char(b)))[0];
        return t;
    }();
    return table;
}

bool SameName(const AnsiString& a, const AnsiString& b)
{
    // Folding maps one byte to one byte, so names of different lengths never match.
    if (a.size() != b.size())
        return false;
    const TFoldTable& fold = FoldTable();
    for (size_t i = 0; i < a.size(); ++i)
        if (fold[uint8_t(a[i])] != fold[uint8_t(b[i])])
            return false;
    return true;
}

// Hashes of the folded section and of the folded section, a NUL and the
// folded key (names never hold a NUL). False when the names are longer than
// any stored name can be.
bool HashNames(const AnsiString& section, const AnsiString& key, uint64_t& sectionHash,
               uint64_t& entryHash)
{
    // Room for the longest section, the separating NUL and the longest key; the length check below
    // keeps every write inside it.
    char buf[DataFileNameSize + 1 + DataFileKeySize];
    if (section.size() > size_t(DataFileNameSize) || key.size() > size_t(DataFileKeySize))
        return false;
    const TFoldTable& fold = FoldTable();
    size_t n = 0;
    for (char c : section)
        buf[n++] = fold[uint8_t(c)];
    // Example: section "Ab" and key "c" hash as "AB" and "AB\0C" when folding upper-cases ASCII,
    // so "ab" with "C" lands in the same slots.
    sectionHash = std::hash<std::string_view>()(std::string_view(buf, n));
    buf[n++] = '\0';
    for (char c : key)
        buf[n++] = fold[uint8_t(c)];
    entryHash = std::hash<std::string_view>()(std::string_view(buf, n));
    return true;
}

void CheckName(const AnsiString& name, int32_t fieldSize, const char* what)
{
    // A NUL would end the name early when the field is read back by FieldText.
    if (name.find('\0') != AnsiString::npos)
        throw EInvalidArgument(Format("%s contains a NUL character", {what}));
    // One byte of the field stays for the terminating NUL: a field of N bytes holds at most N-1
    // characters.
    if (int64_t(name.size()) > fieldSize - 1)
        throw EInvalidArgument(Format("%s longer than %d characters: %s",
                                      {what, fieldSize - 1, name}));
}

[[noreturn]] void InvalidFormat()
{
    // Thrown for a header whose marker or length cannot be right, as opposed to a stream that
    // merely ends early.
    throw EInvalidOperation(SInvalidFileFormat, {});
}

}  // namespace

// ---- TCustomDataFile ---------------------------------------------------------------

TCustomDataFile::TCustomDataFile() = default;

TCustomDataFile::~TCustomDataFile() = default;

void TCustomDataFile::WriteFileHeader()
{
    // Zero-filled, so every byte not set below is 0.
    uint8_t header[DataFileHeaderSize] = {};
    std::memcpy(header, kSignature, sizeof(kSignature) - 1);
    PutI32(header + 16, 1);
    Stream->WriteBuffer(header, DataFileHeaderSize);
}

// Writing and reading use the same XOR, since XOR with the same key byte twice gives the byte
// back.
void TCustomDataFile::Encode(uint8_t* Buffer, int32_t Count)
{
    Scramble(Buffer, Count);
}

void TCustomDataFile::Scramble(uint8_t* Buffer, int32_t Count)
{
    // With an empty key the bytes are stored as they are.
    if (Key.empty())
        return;
    const size_t len = Key.size();
    // Key bytes repeat: with a 3-byte key, byte 4 is XORed with Key[1]. Each call starts at
    // Key[0], so a block must be decoded in the same pieces it was encoded in.
    for (int32_t n = 0; n < Count; ++n)
        Buffer[n] ^= uint8_t(Key[size_t(n) % len]);
}

bool TCustomDataFile::ReadHeader(TDataFileHeader& Header)
{
    uint8_t buf[DataFileRecordHeaderSize];
    const int32_t got = Stream->Read(buf, DataFileRecordHeaderSize);
    // No bytes at all is the clean end of the records; only a partial header marks the file
    // incomplete.
    if (got < DataFileRecordHeaderSize) {
        if (got > 0)
            Incomplete = true;
        return false;
    }
    DecodeHeader(buf, Header);
    return true;
}

void TCustomDataFile::DecodeHeader(uint8_t* Buffer, TDataFileHeader& Header)
{
    // Decodes in place: Buffer holds plain bytes afterwards.
    Scramble(Buffer, DataFileRecordHeaderSize);
    Header.Marker = GetI32(Buffer);
    Header.Name = FieldText(Buffer + kNameOffset, DataFileNameSize);
    Header.Key = FieldText(Buffer + kKeyOffset, DataFileKeySize);
    Header.Length = GetI32(Buffer + kLengthOffset);
}

bool TCustomDataFile::CheckHeader(const TDataFileHeader& Header, int64_t DataStart,
                                  int64_t StreamSize)
{
    // A negative length would send the scan backwards.
    if (Header.Marker != 1 || Header.Length < 0)
        InvalidFormat();
    // Data running past the end of the stream is a cut-off tail: Incomplete is set and the record
    // is left out instead of raising an error.
    if (Header.Length > StreamSize - DataStart) {
        Incomplete = true;
        return false;
    }
    return true;
}

// ---- index and lookup --------------------------------------------------------------------

size_t TCustomDataFile::FindSlot(const TLookup& Lookup, const TIndexTable& Table, uint64_t Hash,
                                 const AnsiString& Section, const AnsiString* Key)
{
    // The table size is a power of two (64, then doubled), so the mask wraps probes; at most half
    // the slots are used, so an empty slot always ends the loop.
    const size_t mask = Table.cells.size() - 1;
    // The upper half of the hash is stored as a tag, so most slots of other names are passed
    // without comparing names.
    const auto tag = uint32_t(Hash >> 32);
    for (size_t i = size_t(Hash) & mask;; i = (i + 1) & mask) {
        const TIndexSlot& slot = Table.cells[i];
        // Slots hold 1-based item numbers, 0 marking an empty slot; the first empty slot reached
        // is also where a new entry goes.
        if (slot.item == 0)
            return i;
        if (slot.tag != tag)
            continue;
        const TDataFileCacheItem& item = (*Lookup.items)[slot.item - 1];
        // With Key null only the section must match, as the section table needs.
        if (SameName(item.Name, Section) && (!Key || SameName(item.Key, *Key)))
            return i;
    }
}

void TCustomDataFile::AddToTable(TLookup& Lookup, TIndexTable& Table, uint64_t Hash,
                                 const AnsiString* Key)
{
    // hashes[k] is kept for item k+1 even when the record is not entered below, so rehashing can
    // find any slot's hash by its item number.
    Table.hashes.push_back(Hash);
    // Example: with 64 cells and 32 in use, adding a 33rd gives 66 > 64, and the table grows to
    // 128 before the insert.
    if ((Table.used + 1) * 2 > Table.cells.size()) {
        // At most half of the slots in use keeps the probes short.
        std::vector<TIndexSlot> old(std::max<size_t>(64, Table.cells.size() * 2));
        // The new, empty cells swap in, and the old ones are walked to re-place each occupied slot
        // under the new mask.
        old.swap(Table.cells);
        const size_t mask = Table.cells.size() - 1;
        for (const TIndexSlot& slot : old) {
            if (slot.item == 0)
                continue;
            size_t i = size_t(Table.hashes[slot.item - 1]) & mask;
            while (Table.cells[i].item != 0)
                i = (i + 1) & mask;
            Table.cells[i] = slot;
        }
    }
    // The new item is already at the back of items, so its names are compared with earlier entries
    // that carry the same tag.
    TIndexSlot& slot = Table.cells[FindSlot(Lookup, Table, Hash, Lookup.items->back().Name, Key)];
    if (slot.item != 0)
        return;  // the first record wins
    slot = {uint32_t(Hash >> 32), uint32_t(Lookup.items->size())};
    ++Table.used;
}

void TCustomDataFile::AddItem(TLookup& Lookup, int64_t Position, const TDataFileHeader& Header,
                              const uint8_t* Data)
{
    // Items are appended in stream order, so an item's number is its place among the records.
    TDataFileCacheItem& item = Lookup.items->emplace_back();
    item.Position = Position;
    item.Name = Header.Name;
    item.Key = Header.Key;
    item.Length = Header.Length;
    if (Data) {
        item.DataKept = true;
        // Raw bytes as they lie in the stream, still encoded; ReadData decodes them on use.
        item.Data.assign(reinterpret_cast<const char*>(Data), size_t(Header.Length));
    }
    uint64_t sectionHash, entryHash;
    HashNames(item.Name, item.Key, sectionHash, entryHash);  // fields bound the lengths
    AddToTable(Lookup, Lookup.sections, sectionHash, nullptr);
    AddToTable(Lookup, Lookup.entries, entryHash, &item.Key);
}

void TCustomDataFile::BuildIndex()
{
    // Everything from an earlier build or scan is dropped, and indexKey_ records the key the
    // headers are decoded with, which later reads compare against.
    Index.clear();
    index_.entries = {};
    index_.sections = {};
    ResetScan();
    indexKey_ = Key;
    Incomplete = false;
    const int64_t size = Stream->Size();
    // Headers are copied out of a window read ahead, so that a run of small
    // records costs one read for many headers; the data of a small record
    // lying in the window is kept with its item, so that reading it later
    // costs no read at all.
    constexpr int32_t kWindow = 8192;
    constexpr int32_t kKeptData = 256;
    std::vector<uint8_t> window(kWindow);
    int64_t windowStart = 0;
    int32_t windowLength = 0;
    int64_t position = DataFileHeaderSize;
    TDataFileHeader header;
    for (;;) {
        // A new window is read only when the next header does not lie wholly inside the current
        // one; the read starts at that header.
        if (position + DataFileRecordHeaderSize > windowStart + windowLength) {
            Stream->Seek(position, soBeginning);
            windowStart = position;
            // A failed read counts as zero bytes.
            windowLength = std::max(Stream->Read(window.data(), kWindow), 0);
            if (windowLength < DataFileRecordHeaderSize) {
                // A header cut short ends the records.
                Incomplete = Incomplete || windowLength > 0;
                break;
            }
        }
        uint8_t buf[DataFileRecordHeaderSize];
        // Copied out because decoding works in place and the window must stay encoded for the kept
        // data.
        std::memcpy(buf, window.data() + (position - windowStart), DataFileRecordHeaderSize);
        DecodeHeader(buf, header);
        const int64_t dataStart = position + DataFileRecordHeaderSize;
        if (!CheckHeader(header, dataStart, size))
            break;  // the data is cut short: the record is not offered
        // Example: a 100-byte record whose data ends inside the window is kept; a 300-byte record,
        // or one crossing the window's end, is read from the stream later.
        const bool inWindow = header.Length <= kKeptData &&
                              dataStart + header.Length <= windowStart + windowLength;
        AddItem(index_, position, header,
                inWindow ? window.data() + (dataStart - windowStart) : nullptr);
        // Records are contiguous: the next header follows right after the data.
        position = dataStart + header.Length;
    }
}

int64_t TCustomDataFile::RecordCount()
{
    // Counts from the index when one is built; otherwise the rest of the stream is scanned.
    if (!Index.empty())
        return int64_t(Index.size());
    PrepareScan();
    TDataFileHeader header;
    while (ScanFor(AnsiString(), AnsiString(), header)) {
        // Scans to the end; a record without names only pauses it.
    }
    return int64_t(scanned_.size());
}

int64_t TCustomDataFile::LookupItem(const TLookup& Lookup, const AnsiString& Section,
                                    const AnsiString& Key)
{
    // An empty item list also means the tables have no cells yet, which FindSlot could not probe.
    if (Lookup.items->empty())
        return -1;
    const bool anyKey = Key == kAnyKey;
    uint64_t sectionHash, entryHash;
    // Names longer than the fields could never have been stored, so there is nothing to look up.
    if (!HashNames(Section, anyKey ? kNoKey : Key, sectionHash, entryHash))
        return -1;
    const TIndexTable& table = anyKey ? Lookup.sections : Lookup.entries;
    const TIndexSlot& slot = table.cells[FindSlot(Lookup, table, anyKey ? sectionHash : entryHash,
                                                  Section, anyKey ? nullptr : &Key)];
    // An empty slot holds 0, giving -1 for not found.
    return int64_t(slot.item) - 1;
}

bool TCustomDataFile::SeekRecord(const TDataFileCacheItem& Item, TDataFileHeader& Header)
{
    const int64_t dataStart = Item.Position + DataFileRecordHeaderSize;
    // The item came from the index when one exists, otherwise from the scan, each decoded with the
    // key current at that time.
    const AnsiString& decodedWith = Index.empty() ? scanKey_ : indexKey_;
    if (decodedWith == Key) {
        // The header was read and checked when the record was indexed or
        // scanned: only its data is read again, and a read never takes more
        // than the stream holds.
        Header.Marker = 1;
        Header.Name = Item.Name;
        Header.Key = Item.Key;
        Header.Length = Item.Length;
        return Stream->Seek(dataStart, soBeginning) == dataStart;
    }
    // Key changed: the header must read as one under the new key.
    Stream->Seek(Item.Position, soBeginning);
    if (!ReadHeader(Header))
        return false;
    // Unlike the scan, a bad header here throws instead of marking the file incomplete.
    if (Header.Marker != 1 || Header.Length < 0 || Header.Length > Stream->Size() - dataStart)
        InvalidFormat();
    return true;
}

void TCustomDataFile::ResetScan()
{
    // The scan starts again after the file header under the current key.
    scanned_.clear();
    scan_.entries = {};
    scan_.sections = {};
    scanEnd_ = DataFileHeaderSize;
    scanKey_ = Key;
}

void TCustomDataFile::PrepareScan()
{
    // What was scanned is forgotten when the stream shrank or the key changed.
    if (Stream->Size() < scanEnd_ || scanKey_ != Key)
        ResetScan();
}

bool TCustomDataFile::ScanFor(const AnsiString& Section, const AnsiString& Key,
                              TDataFileHeader& Header)
{
    const bool anyKey = Key == kAnyKey;
    const int64_t size = Stream->Size();
    for (;;) {
        // Each call resumes at the first record not yet scanned.
        const int64_t position = scanEnd_;
        Stream->Seek(position, soBeginning);
        if (!ReadHeader(Header))
            return false;
        const int64_t dataStart = position + DataFileRecordHeaderSize;
        if (!CheckHeader(Header, dataStart, size))
            return false;
        // Every record passed is added to the scan tables, matching or not, so a later lookup
        // finds it without reading it again.
        AddItem(scan_, position, Header);
        scanEnd_ = dataStart + Header.Length;
        // On a match the stream stands at the record's data, ready for ReadData.
        if (SameName(Header.Name, Section) && (anyKey || SameName(Header.Key, Key)))
            return true;
    }
}

bool TCustomDataFile::LocateEntry(const AnsiString& Section, const AnsiString& Key,
                                  TDataFileHeader& Header, const TDataFileCacheItem*& Kept)
{
    // Kept is set only when the record's data lies in memory; otherwise the stream is positioned
    // at the data.
    Kept = nullptr;
    if (!Index.empty()) {
        const int64_t item = LookupItem(index_, Section, Key);
        if (item < 0)
            return false;
        const TDataFileCacheItem& found = Index[size_t(item)];
        // Kept bytes are used only while the index was built under the current key; only Marker
        // and Length are filled in then.
        if (found.DataKept && indexKey_ == this->Key) {
            Kept = &found;
            Header.Marker = 1;
            Header.Length = found.Length;
            return true;
        }
        return SeekRecord(found, Header);
    }

    // Without an index the stream is scanned, but every record only once: the
    // records passed are looked up in the scan tables, the scan goes on from
    // where it stopped, and so it also finds records appended meanwhile.
    PrepareScan();
    const int64_t item = LookupItem(scan_, Section, Key);
    // A record scanned before is reached again through its stored position.
    if (item >= 0)
        return SeekRecord(scanned_[size_t(item)], Header);
    return ScanFor(Section, Key, Header);
}

bool TCustomDataFile::FindEntry(const AnsiString& Section, const AnsiString& Key,
                                TDataFileHeader& Header)
{
    const TDataFileCacheItem* kept = nullptr;
    if (!LocateEntry(Section, Key, Header, kept))
        return false;
    // The kept path leaves the stream where it was, so the stream is moved to the data here for
    // callers that read from it.
    return !kept || SeekRecord(*kept, Header);
}

int32_t TCustomDataFile::ReadData(const TDataFileHeader& Header, const TDataFileCacheItem* Kept,
                                  uint8_t* Buffer, int64_t MaxCount)
{
    // The header was checked: its data lies within the stream.
    const auto wanted = int32_t(std::clamp<int64_t>(Header.Length, 0, MaxCount));
    int32_t got = 0;
    if (Kept) {
        got = wanted;
        if (got > 0)
            std::memcpy(Buffer, Kept->Data.data(), size_t(got));
    } else if (wanted > 0) {
        got = std::max(Stream->Read(Buffer, wanted), 0);
    }
    // Only the bytes actually read are decoded, from Key[0] on, matching how the data block was
    // encoded.
    Scramble(Buffer, got);
    return got;
}

bool TCustomDataFile::ReadRecord(const AnsiString& Section, const AnsiString& Key,
                                 int64_t MaxCount, std::vector<uint8_t>& Data)
{
    TDataFileHeader header;
    const TDataFileCacheItem* kept = nullptr;
    if (!LocateEntry(Section, Key, header, kept))
        return false;
    // Sized first to the wanted count, then shrunk to what was read.
    Data.resize(size_t(std::clamp<int64_t>(header.Length, 0, MaxCount)));
    Data.resize(size_t(ReadData(header, kept, Data.data(), int64_t(Data.size()))));
    return true;
}

int32_t TCustomDataFile::ReadBuffer(const AnsiString& Section, const AnsiString& Key,
                                    void* Buffer, int32_t BufferSize)
{
    TDataFileHeader header;
    const TDataFileCacheItem* kept = nullptr;
    if (!LocateEntry(Section, Key, header, kept))
        return -1;
    // -1 only when no record exists; a found record gives fewer bytes than it holds when the
    // buffer is smaller.
    return ReadData(header, kept, static_cast<uint8_t*>(Buffer), std::max(BufferSize, 0));
}

int32_t TCustomDataFile::ReadStream(const AnsiString& Section, const AnsiString& Key,
                                    TStream& Dest)
{
    TDataFileHeader header;
    // FindEntry, since both branches read from the stream, never from kept bytes.
    if (!FindEntry(Section, Key, header))
        return -1;
    // Dest is emptied first, so its size afterwards is the data read.
    Dest.SetSize(0);
    Dest.Seek(0, soBeginning);
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Dest)) {
        // One read straight into the destination's memory, decoded there.
        const int32_t got = memory->ReadFromStream(*Stream, header.Length);
        // Dest was empty, so the data starts at the beginning of its memory.
        Scramble(memory->Memory(), got);
    } else {
        std::vector<uint8_t> data(size_t(header.Length));
        data.resize(size_t(ReadData(header, nullptr, data.data(), header.Length)));
        Dest.WriteBuffer(data.data(), int32_t(data.size()));
    }
    Dest.Seek(0, soBeginning);
    return int32_t(Dest.Size());
}

AnsiString TCustomDataFile::ReadString(const AnsiString& Section, const AnsiString& Key,
                                       const AnsiString& Default)
{
    std::vector<uint8_t> data;
    if (!ReadRecord(Section, Key, std::numeric_limits<int64_t>::max(), data))
        return Default;
    // Stored strings end with a NUL (see WriteString); a record without one gives all its bytes.
    return FieldText(data.data(), int32_t(data.size()));
}

int32_t TCustomDataFile::ReadInteger(const AnsiString& Section, const AnsiString& Key,
                                     int32_t Default)
{
    uint8_t buf[4];
    // Records shorter than 4 bytes give Default; longer ones are read by their first 4 bytes.
    if (ReadBuffer(Section, Key, buf, 4) < 4)
        return Default;
    return GetI32(buf);
}

double TCustomDataFile::ReadFloat(const AnsiString& Section, const AnsiString& Key,
                                  double Default)
{
    uint8_t buf[8];
    if (ReadBuffer(Section, Key, buf, 8) < 8)
        return Default;
    uint64_t bits = 0;
    // Little-endian: the loop starts at the last byte so buf[0] ends up lowest, matching
    // WriteFloat.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | buf[i];
    double v;
    // Copied bit for bit, with no numeric conversion.
    std::memcpy(&v, &bits, 8);
    return v;
}

TDateTime TCustomDataFile::ReadDateTime(const AnsiString& Section, const AnsiString& Key,
                                        TDateTime Default)
{
    return ReadFloat(Section, Key, Default);
}

bool TCustomDataFile::ReadBool(const AnsiString& Section, const AnsiString& Key, bool Default)
{
    uint8_t b;
    if (ReadBuffer(Section, Key, &b, 1) < 1)
        return Default;
    // Any nonzero byte reads as true.
    return b != 0;
}

void TCustomDataFile::ReadFont(const AnsiString& Section, const AnsiString& Key, TFont& Font)
{
    std::vector<uint8_t> data;
    // Layout written by WriteFont: charset, 4-byte colour, pitch, 2-byte size, style, then the
    // name from byte 9; nine bytes or fewer hold no name and leave Font unchanged.
    if (!ReadRecord(Section, Key, std::numeric_limits<int64_t>::max(), data) ||
        data.size() <= 9)
        return;
    // Set every property without a notification each, then notify once.
    struct Detach {
        TFont& font;
        TNotifyEvent saved;
        explicit Detach(TFont& f) : font(f), saved(std::move(f.OnChange)) { f.OnChange = nullptr; }
        // Restores the handler also when a setter throws.
        ~Detach() { font.OnChange = std::move(saved); }
    };
    {
        Detach detach(Font);
        Font.SetCharset(data[0]);
        Font.SetColor(GetI32(&data[1]));
        Font.SetPitch(TFontPitch(data[5]));
        Font.SetSize(int(uint16_t(data[6] | data[7] << 8)));
        Font.SetStyle(TFontStyles(data[8]));
        Font.SetName(FieldText(&data[9], int32_t(data.size()) - 9));
    }
    // Notified once after the handler is back, and only when one is set.
    if (Font.OnChange)
        Font.OnChange(&Font);
}

int32_t TCustomDataFile::WriteBuffer(const AnsiString& Section, const AnsiString& Key,
                                     const void* Buffer, int32_t Count)
{
    // Checked before anything is written, so a read-only file is not changed.
    if (ReadOnly)
        throw Exception(AnsiString("Die Datei ist schreibgesch\xFCtzt"));
    CheckName(Section, DataFileNameSize, "Section name");
    CheckName(Key, DataFileKeySize, "Key");
    // The upper bound keeps header plus data within int32, the size passed to Stream->WriteBuffer.
    if (Count < 0 || Count > std::numeric_limits<int32_t>::max() - DataFileRecordHeaderSize)
        throw EInvalidArgument(Format("Invalid record length %d", {Count}));

    // Zero-filled, so the names end in NUL padding where FieldText stops.
    uint8_t header[DataFileRecordHeaderSize] = {};
    PutI32(header, 1);
    std::memcpy(header + kNameOffset, Section.data(), Section.size());
    std::memcpy(header + kKeyOffset, Key.data(), Key.size());
    PutI32(header + kLengthOffset, Count);

    // Header and data are encoded as separate blocks and written in one go.
    std::vector<uint8_t> record(size_t(DataFileRecordHeaderSize) + size_t(Count));
    std::memcpy(record.data(), header, DataFileRecordHeaderSize);
    if (Count > 0)
        std::memcpy(record.data() + DataFileRecordHeaderSize, Buffer, size_t(Count));
    // Each block is XORed from Key[0] on, matching DecodeHeader and ReadData, which decode header
    // and data apart.
    Encode(record.data(), DataFileRecordHeaderSize);
    Encode(record.data() + DataFileRecordHeaderSize, Count);

    // Records are only appended; existing records are left as they are.
    Stream->Seek(0, soEnd);
    // An empty existing file has no header yet; a record written without one
    // would lie where no reader looks for it.
    if (Stream->Position() == 0)
        WriteFileHeader();
    Stream->WriteBuffer(record.data(), int32_t(record.size()));
    return Count;
}

int32_t TCustomDataFile::WriteStream(const AnsiString& Section, const AnsiString& Key,
                                     TStream& Source)
{
    const int64_t size = Source.Size();
    // Record lengths are int32, so larger sources cannot be stored.
    if (size > std::numeric_limits<int32_t>::max())
        throw EInvalidArgument(Format("Invalid record length %d", {size}));
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // The whole source from its start is stored, whatever its position was.
    Source.Seek(0, soBeginning);
    Source.ReadBuffer(data.data(), int32_t(size));
    return WriteBuffer(Section, Key, data.data(), int32_t(size));
}

void TCustomDataFile::WriteString(const AnsiString& Section, const AnsiString& Key,
                                  const AnsiString& Value)
{
    // Example: "ab" is stored as the three bytes a, b, NUL; text after a NUL inside Value is
    // dropped.
    const AnsiString text = UpToNul(Value);
    WriteBuffer(Section, Key, text.c_str(), int32_t(text.size()) + 1);
}

void TCustomDataFile::WriteInteger(const AnsiString& Section, const AnsiString& Key,
                                   int32_t Value)
{
    uint8_t buf[4];
    PutI32(buf, Value);
    WriteBuffer(Section, Key, buf, 4);
}

void TCustomDataFile::WriteFloat(const AnsiString& Section, const AnsiString& Key, double Value)
{
    uint64_t bits;
    std::memcpy(&bits, &Value, 8);
    uint8_t buf[8];
    // Little-endian bytes of the double's bit pattern, read back by ReadFloat.
    for (int i = 0; i < 8; ++i)
        buf[i] = uint8_t(bits >> (8 * i));
    WriteBuffer(Section, Key, buf, 8);
}

void TCustomDataFile::WriteDateTime(const AnsiString& Section, const AnsiString& Key,
                                    TDateTime Value)
{
    WriteFloat(Section, Key, Value);
}

void TCustomDataFile::WriteBool(const AnsiString& Section, const AnsiString& Key, bool Value)
{
    const uint8_t b = Value ? 1 : 0;
    WriteBuffer(Section, Key, &b, 1);
}

void TCustomDataFile::WriteFont(const AnsiString& Section, const AnsiString& Key,
                                const TFont& Font)
{
    const AnsiString name = UpToNul(Font.Name());
    // Zero-filled, so the byte after the name is the NUL that ends it: a name "Mono" gives 14
    // bytes.
    std::vector<uint8_t> data(10 + name.size(), 0);
    data[0] = Font.Charset();
    PutI32(&data[1], Font.Color());
    data[5] = uint8_t(Font.Pitch());
    // Only the low 16 bits of the size are stored.
    PutU16(&data[6], uint16_t(Font.Size() & 0xFFFF));
    data[8] = Font.Style();
    std::memcpy(&data[9], name.data(), name.size());
    WriteBuffer(Section, Key, data.data(), int32_t(data.size()));
}

// ---- TDataFile ----------------------------------------------------------------------

TDataFile::TDataFile(const QString& AFileName) : FileName(AFileName)
{
    // An existing file keeps its records; the index is built at once, so reads go through it.
    if (FileExists(FileName)) {
        // A file without write permission bits is opened for reading only, and writes then throw.
        ReadOnly = IsFileReadOnly(FileName);
        fileStream_ = std::make_unique<TFileStream>(
            FileName, uint16_t((ReadOnly ? fmOpenRead : fmOpenReadWrite) | fmShareDenyNone));
        Stream = fileStream_.get();
        BuildIndex();
    } else {
        // A new file gets its file header now, before any record.
        fileStream_ = std::make_unique<TFileStream>(FileName, fmCreate);
        Stream = fileStream_.get();
        WriteFileHeader();
    }
}

TDataFile::~TDataFile() = default;

// ---- TMemoryDataFile ------------------------------------------------------------------

TMemoryDataFile::TMemoryDataFile(TStream& AStream)
{
    // The stream stays the caller's and must outlive this object; no index is built, so reads scan
    // the stream.
    Stream = &AStream;
    // A non-empty stream is read as if it already starts with a file header.
    if (Stream->Size() == 0)
        WriteFileHeader();
}

// ---- helpers ----------------------------------------------------------------------------

bool IsFileReadOnly(const QString& FileName)
{
    struct stat st;
    // A file that cannot be stat'ed counts as writable.
    if (::stat(EncodeFileName(FileName).constData(), &st) != 0)
        return false;
    // Only permission bits are checked: any write bit for owner, group or others makes the file
    // count as writable.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
