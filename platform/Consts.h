#pragma once
// The class library's own messages. An exception raised with one of them
// keeps the text itself for its callers (Message, what()) and shows the user
// the text in the program's language (Exception::text()): the language files
// hold the translations under the keys below, and the localisation hands them
// to Qt's translation under the context "SysConst".
#include <QString>
#include <QStringList>

// Streams and files.
inline constexpr char SFCreateErrorEx[] = "Cannot create file \"%s\". %s";
inline constexpr char SFOpenErrorEx[] = "Cannot open file \"%s\". %s";
inline constexpr char SReadError[] = "Stream read error";
inline constexpr char SWriteError[] = "Stream write error";
inline constexpr char SInvalidStreamFormat[] = "Invalid stream format";
inline constexpr char SInvalidFileFormat[] = "Invalid file format.";
inline constexpr char SMemoryStreamError[] = "Out of memory while expanding memory stream";
inline constexpr char SOutOfMemory[] = "Out of memory";
// Lists.
inline constexpr char SListIndexError[] = "List index out of bounds (%d)";
inline constexpr char SSortedListError[] = "Operation not allowed on sorted list";
inline constexpr char SDuplicateString[] = "String list does not allow duplicates";
// Printers.
inline constexpr char SPrinting[] = "Printing in progress";
inline constexpr char SNotPrinting[] = "Printer is not currently printing";
inline constexpr char SInvalidPrinter[] = "Printer selected is not valid";
inline constexpr char SNoPrintingSystem[] = "The printing system cannot be reached";
inline constexpr char SJobNotSpooled[] = "The print job could not be sent to the printer";
inline constexpr char SJobNotSpooledEx[] = "The print job could not be sent to the printer: %s";
inline constexpr char SPdfWriterNotStarted[] = "The PDF writer could not be started.";
inline constexpr char SJobFileUnsafe[] =
    "Other users may rename files in this folder, and without /proc the job cannot be written there safely.";
// Conversions.
inline constexpr char SInvalidInteger[] = "'%s' is not a valid integer value";
inline constexpr char SInvalidFloat[] = "'%s' is not a valid floating point value";
inline constexpr char SInvalidFormat[] = "Format '%s' invalid or incompatible with argument";
inline constexpr char SArgumentMissing[] = "No argument for format '%s'";
inline constexpr char SDateEncodeError[] = "Invalid argument to date encode";
inline constexpr char STimeEncodeError[] = "Invalid argument to time encode";

// One message with the key of its translation in the language files.
struct TLibraryMessage {
    const char* Key;
    const char* Text;
};
inline constexpr TLibraryMessage LibraryMessages[] = {
    {"XSFCreateErrorEx", SFCreateErrorEx},
    {"XSFOpenErrorEx", SFOpenErrorEx},
    {"XSReadError", SReadError},
    {"XSWriteError", SWriteError},
    {"XSInvalidStreamFormat", SInvalidStreamFormat},
    {"XSInvalidFileFormat", SInvalidFileFormat},
    {"XSMemoryStreamError", SMemoryStreamError},
    {"XSOutOfMemory", SOutOfMemory},
    {"XSListIndexError", SListIndexError},
    {"XSSortedListError", SSortedListError},
    {"XSDuplicateString", SDuplicateString},
    {"XSPrinting", SPrinting},
    {"XSNotPrinting", SNotPrinting},
    {"XSInvalidPrinter", SInvalidPrinter},
    {"XSNoPrintingSystem", SNoPrintingSystem},
    {"XSJobNotSpooled", SJobNotSpooled},
    {"XSJobNotSpooledEx", SJobNotSpooledEx},
    {"XSPdfWriterNotStarted", SPdfWriterNotStarted},
    {"XSJobFileUnsafe", SJobFileUnsafe},
    {"XSInvalidInteger", SInvalidInteger},
    {"XSInvalidFloat", SInvalidFloat},
    {"XSInvalidFormat", SInvalidFormat},
    {"XSArgumentMissing", SArgumentMissing},
    {"XSDateEncodeError", SDateEncodeError},
    {"XSTimeEncodeError", STimeEncodeError},
};

// The message in the program's language (the text itself where no language
// holds it).
QString LocalizedLibraryMessage(const char* Text);

// Puts Values, one after the other, in place of the placeholders of Text
// (%s, %d, %u, %x, %f, with an optional precision such as %.2f); a
// placeholder without a value stays as it is. Safe for texts from language
// files: nothing but the values is read.
QString FillPlaceholders(const QString& Text, const QStringList& Values);
