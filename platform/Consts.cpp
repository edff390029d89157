/*
 * Fills library message templates with values and builds the text an exception shows the user.
 * FillPlaceholders replaces placeholders in order of appearance. An Exception keeps its
 * untranslated template and its values, so LocalizedMessage can fill the translated template
 * again. text() puts the display file name in front of that message.
 */
#include "Consts.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "SysUtils.h"

QString LocalizedLibraryMessage(const char* Text)
{
    return QCoreApplication::translate("SysConst", Text);
}

QString FillPlaceholders(const QString& Text, const QStringList& Values)
{
    // Static, so the pattern is compiled once; the optional group accepts a precision such as
    // %.2f.
    static const QRegularExpression placeholder(QStringLiteral("%(\\.\\d+)?[dsufx]"));
    QString result;
    qsizetype from = 0;
    int next = 0;
    for (auto it = placeholder.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += Text.mid(from, m.capturedStart() - from);
        // Values run out before placeholders do: with "Cannot open file \"%s\". %s" and only
        // "a.txt", the result is "Cannot open file \"a.txt\". %s".
        result += next < Values.size() ? Values[next++] : m.captured();
        from = m.capturedEnd();
    }
    return result + Text.mid(from);
}

// ---- exceptions that carry a class library message ------------------------------------

Exception::Exception(const char* Text, const QStringList& Args)
    : Message(toAnsi(FillPlaceholders(QString::fromLatin1(Text), Args))), LibraryText(Text), Values(Args)
{
}

QString Exception::LocalizedMessage() const
{
    // A library message is filled again from its translation rather than returned as Message.
    if (LibraryText)
        return FillPlaceholders(LocalizedLibraryMessage(LibraryText), Values);
    // The whole text while Message still is its 8-bit form.
    if (!FText.isNull() && toAnsi(FText) == Message)
        return FText;
    return fromAnsi(Message);
}

QString Exception::text() const
{
    QString result = LocalizedMessage();
    if (!FileName.isEmpty()) {
        const QString shown = DisplayFileName(FileName);
        // The name is left out when the message already contains it, so it never appears twice.
        if (!result.contains(shown))
            result = shown + QLatin1Char('\n') + result;
    }
    return result;
}
