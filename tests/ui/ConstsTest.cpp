// The class library's messages, read from the program's own language files:
// each has its text in every language with the placeholders of the original,
// and the errors the program raises keep the original for their callers and
// show the user the language's text and the file they concern.
#include "Classes.h"
#include "Consts.h"
#include "DateTime.h"
#include "Printers.h"
#include "SysUtils.h"
#include "uDataFile.h"
#include "ulocalize.h"

#include "../common/NoPermissionOverride.h"
#include "../common/ShownMessages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

// The language indices the tests switch through in turn; only English must show the class
// library's own texts, and every other language must differ from them.
constexpr int Languages[] = {0, 1, 2, 3, 4, 9};
constexpr int English = 1;

const QRegularExpression& Placeholder()
{
    // Matches printf-style placeholders: a percent sign, an optional precision such as ".2", then
    // one of d, s, u, f or x, so both "%s" and "%.2f" count. The expression is built on the first
    // call and shared by every later one.
    static const QRegularExpression placeholder(QStringLiteral("%(\\.\\d+)?[dsufx]"));
    return placeholder;
}

QStringList PlaceholdersOf(const QString& Text)
{
    QStringList found;
    // Collects the placeholders in the order they appear, so "%d of %s" gives {"%d", "%s"}; two
    // texts then compare equal only with the same placeholders in the same number and order.
    for (auto it = Placeholder().globalMatch(Text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// The longest part of a message between its placeholders.
QString Lead(const QString& Text)
{
    QString longest;
    // Splitting at the placeholders leaves only the fixed text, which can be found in a raised
    // error whatever values filled the placeholders. For "a %d bcd %s" the parts are "a ", " bcd "
    // and "", and " bcd " is returned; on a tie the first part found is kept.
    for (const QString& part : Text.split(Placeholder()))
        if (part.size() > longest.size())
            longest = part;
    return longest;
}

void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile f(Name);
    // A failed open ends only this helper, since ASSERT returns from the function it is in, not
    // from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Switches the localizer to its default set of supported languages for the lifetime of the scope,
// then sets the language back to 0 and restores the set it found at construction.
struct TLanguageScope {
    TLanguageScope() : Offered(Localizer().SupportedLanguages())
    {
        Localizer().SetSupportedLanguages(TLocalizer::DefaultSupportedLanguages);
    }
    ~TLanguageScope()
    {
        Localizer().SetLanguage(0);
        Localizer().SetSupportedLanguages(Offered);
    }
    uint16_t Offered;
};

} // namespace

TEST(Consts, EveryMessageHasItsTextInEveryLanguage)
{
    const TLanguageScope scope;
    for (int language : Languages) {
        SCOPED_TRACE(language);
        Localizer().SetLanguage(language);
        // Ends the test if the localizer did not take the index asked for, since every text read
        // below would then belong to another language.
        ASSERT_EQ(Localizer().LanguageIndex(), language);
        for (const TLibraryMessage& m : LibraryMessages) {
            SCOPED_TRACE(m.Key);
            const QString english = QString::fromLatin1(m.Text);
            // Each message's key must have a non-empty entry in the Default section of the current
            // language's file.
            EXPECT_FALSE(Localizer()
                             .LanguageIni()
                             .ReadString(QStringLiteral("Default"), QString::fromLatin1(m.Key), QString())
                             .isEmpty());
            const QString text = LocalizedLibraryMessage(m.Text);
            // The language's text must keep the original's placeholders in the same order and
            // number.
            EXPECT_EQ(PlaceholdersOf(text), PlaceholdersOf(english)) << text.toStdString();
            if (language == English) {
                EXPECT_EQ(text, english);
            } else {
                EXPECT_NE(text, english);
            }
        }
    }
}

// Each error the program's class library raises, in six languages: the
// callers keep the original text, the user reads the language's, with the
// file it concerns, named whole whatever its letters.
TEST(Consts, RaisedErrorsShowTheLanguageAndTheFile)
{
    QTemporaryDir root;
    // The folder name mixes Cyrillic, Japanese and Polish letters with "%s" and "%1", so the
    // checks below fail if the file's name loses letters or is treated as a placeholder when it is
    // put into a message.
    const QDir dir(root.filePath(QStringLiteral("Фотокнига 東京 Łódź %s %1")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    const QString secret = dir.filePath(QStringLiteral("Segreta.jpg"));
    const QString small = dir.filePath(QStringLiteral("klein.dat"));
    const QString damaged = dir.filePath(QStringLiteral("kaputt.zpb"));
    // The folder "fehlt" is never made, so creating a file inside it fails.
    const QString nowhere = dir.filePath(QStringLiteral("fehlt/neu.zpb"));
    WriteFile(secret, "JPEG");
    // With every permission removed, opening this file fails; the permissions are given back at
    // the end so the temporary folder can remove it.
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::Permissions()));
    WriteFile(small, "abc");
    // A data file whose first record header has an unknown marker.
    QByteArray bytes("Qw DataFile\0\0\0\0\0\x01\0\0\0\x02\0\0\0", 24);
    bytes += QByteArray(160, '\0') + QByteArray("\x04\0\0\0abcd", 8);
    WriteFile(damaged, bytes);

    struct TCase {
        const char* What;
        const char* Expected;  // the class library's message
        QString File;          // the file the user reads, if one
        std::function<void()> Raise;
    };
    // Each case names the library message its error must carry and the file the user must see in
    // it; an empty File skips the file check.
    const TCase cases[] = {
        {"open", SFOpenErrorEx, secret,
         [&] {
             const TNoPermissionOverride user;
             TFileStream f(secret, fmOpenRead);
         }},
        {"create", SFCreateErrorEx, nowhere, [&] { TFileStream f(nowhere, fmCreate); }},
        {"read", SReadError, small,
         [&] {
             TFileStream f(small, fmOpenRead);
             char buffer[8];
             // Asks for 8 bytes from a 3-byte file, which raises the read error.
             f.ReadBuffer(buffer, 8);
         }},
        {"write", SWriteError, small,
         [&] {
             TFileStream f(small, fmOpenRead);
             // Writes to a stream opened only for reading.
             f.WriteBuffer("xyz", 3);
         }},
        {"format", SInvalidFileFormat, QString(), [&] { TDataFile f(damaged); }},
        {"printer", SNotPrinting, QString(), [] { Printer().NewPage(); }},
        {"integer", SInvalidInteger, QString(), [] { StrToInt("zw\xF6lf"); }},
        {"float", SInvalidFloat, QString(), [] { StrToFloat("1,2,3"); }},
        {"date", SDateEncodeError, QString(), [] { EncodeDate(2025, 13, 1); }},
    };
    const TLanguageScope scope;
    for (int language : Languages) {
        Localizer().SetLanguage(language);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(language) + " " + c.What);
            QStringList shown;
            try {
                c.Raise();
                // Reaching this line means the case raised nothing, so it is recorded as a failure
                // and the checks that need an error are skipped.
                ADD_FAILURE() << "no error";
                continue;
            } catch (const Exception& e) {
                // Whatever the language, the error keeps the class library's message for its
                // callers.
                EXPECT_EQ(e.LibraryText, c.Expected);
                // The narrow Message must still hold the original's lead.
                EXPECT_NE(e.Message.find(toAnsi(Lead(QString::fromLatin1(c.Expected)))), AnsiString::npos) << e.what();
                const QString text = e.text();
                // The text shown to the user holds the language's lead; in every language but
                // English it must not also hold the original's.
                EXPECT_TRUE(text.contains(Lead(LocalizedLibraryMessage(c.Expected)))) << text.toStdString();
                if (language != English) {
                    EXPECT_FALSE(text.contains(Lead(QString::fromLatin1(c.Expected)))) << text.toStdString();
                }
                if (!c.File.isEmpty()) {
                    EXPECT_TRUE(text.contains(c.File)) << text.toStdString();
                }
                // A '?' in the text is taken as a letter of the path or of the message that could
                // not be carried over.
                EXPECT_FALSE(text.contains(QLatin1Char('?'))) << text.toStdString();
                const ShownMessages messages([&](const QString& Text) { shown << Text; });
                // The lambda rethrows the error being handled, so HandleExceptions receives it as
                // it would in the program; exactly one message must be shown, and it must begin
                // with the error's text.
                HandleExceptions([&] { throw; });
                ASSERT_EQ(shown.size(), 1);
                EXPECT_TRUE(shown[0].startsWith(text)) << shown[0].toStdString();
            }
        }
    }
    // The cause of an open error is the language's too.
    Localizer().SetLanguage(0);
    try {
        const TNoPermissionOverride user;
        TFileStream f(secret, fmOpenRead);
    } catch (const Exception& e) {
        // In language 0 the whole text is the open message with the file's full name, followed by
        // the language's own reason for the failure.
        EXPECT_EQ(e.text(), QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden. Sie haben dafür keine Berechtigung.")
                                .arg(secret));
    }
    // Restores owner read and write so the temporary folder can delete the file.
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
