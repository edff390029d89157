/*
 * Runtime helpers of a class library built on Qt and POSIX: saturating rounding, format settings
 * taken from the locale, a Format with its own decimal-digit engine, parsing and comparing of
 * code-page strings, and file-name handling that keeps bytes that are not UTF-8 as lone
 * surrogates. ReplaceFileContents is the main file path. It follows the user's own links to the
 * target and opens the target's folder by handle. It sweeps what killed saves left there, writes
 * the contents into a locked and marked temporary, syncs it, renames it over the target and syncs
 * the folder. A temporary counts as the program's own when its name ends in 32 random hex digits
 * and either an extended attribute or a record file under the state folder holds those digits. A
 * sweep removes such a leftover only when it belongs to the user, nobody holds its lock, it still
 * has its name and, on a network file system, it is old.
 */
#include "SysUtils.h"
#include "Consts.h"
#include "FileChecks.h"
#include "Removal.h"

#include "Charsets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <limits>

void Abort()
{
    // Raised as an exception rather than returned, so every caller up the stack stops at the next
    // handler of EAbort.
    throw EAbort("Operation aborted");
}

// ---- numbers ------------------------------------------------------------------

namespace {

// An integral double as an integer of type T, saturated at T's limits; NaN is 0.
template <class T>
T SaturatedInteger(double integral)
{
    // NaN compares false with both limits, so it would reach the conversion at the end, whose
    // result is undefined for it; it is mapped to 0 first.
    if (std::isnan(integral))
        return 0;
    // The limits as doubles: min is exact, max + 1 is a power of two.
    constexpr double kMin = double(std::numeric_limits<T>::min());
    // The negated minimum is exactly max + 1: for int32 it is 2147483648 = 2^31. Comparing with it
    // avoids turning max into a double, which for int64 would round 2^63 - 1 up to 2^63 and let
    // 2^63 slip through to an overflowing conversion.
    constexpr double kEnd = -kMin;
    if (integral < kMin)
        return std::numeric_limits<T>::min();
    // For example Round32(3e9): 3e9 >= 2^31, so the result is 2147483647. Infinities saturate the
    // same way.
    if (integral >= kEnd)
        return std::numeric_limits<T>::max();
    // Here kMin <= integral < kEnd and integral has no fraction, so the conversion is exact.
    return T(integral);
}

} // namespace

// With the default rounding mode, Round(2.5) = 2, Round(3.5) = 4 and Round(-2.5) = -2.
int64_t Round(double x)
{
    // The default floating-point environment rounds to nearest, ties to even.
    return SaturatedInteger<int64_t>(std::nearbyint(x));
}

int64_t Trunc(double x)
{
    // Cuts toward zero: Trunc(-2.7) = -2 and Trunc(2.7) = 2.
    return SaturatedInteger<int64_t>(std::trunc(x));
}

int32_t Round32(double x)
{
    return SaturatedInteger<int32_t>(std::nearbyint(x));
}

int32_t Trunc32(double x)
{
    return SaturatedInteger<int32_t>(std::trunc(x));
}

// Returns a * b / c rounded half away from zero, or -1 when c is 0 or the quotient does not fit in
// int32. The product is formed in 64 bits, where two 32-bit factors cannot overflow.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t p = int64_t(a) * int64_t(b);
    const bool negative = (p < 0) != (c < 0);
    // |p| is at most 2^62, so negating it in int64 is defined.
    const uint64_t up = uint64_t(p < 0 ? -p : p);
    // c is widened before it is negated, so c = INT32_MIN gives 2^31 and does not overflow.
    const uint64_t uc = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    // Adding half the divisor rounds the magnitude half up. MulDiv(5, 1, 2) gives (5 + 1) / 2 = 3,
    // and MulDiv(-5, 1, 2) gives -3.
    const uint64_t q = (up + uc / 2) / uc;
    // A negative result may reach magnitude 2^31, which is INT32_MIN; a positive one stops at 2^31
    // - 1.
    if (q > uint64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0))
        return -1;
    return negative ? int32_t(-int64_t(q)) : int32_t(q);
}

// ---- format settings --------------------------------------------------------------

TFormatSettings FormatSettingsFor(const QLocale& locale)
{
    // Starts from TFormatSettings' own defaults; only the separators found below replace them.
    TFormatSettings s;
    const int d = UnicodeToAnsiChar(locale.decimalPoint().at(0).unicode());
    const int t = UnicodeToAnsiChar(locale.groupSeparator().at(0).unicode());
    // UnicodeToAnsiChar gives 0 or less for a character the code page cannot hold; such a
    // separator falls back to '.' or ','.
    s.DecimalSeparator = d > 0 ? char(d) : '.';
    s.ThousandSeparator = t > 0 ? char(t) : ',';
    // The first character of the short date format that is not a field letter.
    for (QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        // Letters are date fields and quotes enclose literal text in Qt formats, so both are
        // skipped. In "dd.MM.yy" the '.' is taken, and in "M/d/yy" the '/'.
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            const int ds = UnicodeToAnsiChar(c.unicode());
            // A separator the code page cannot hold keeps the default DateSeparator, but the
            // search still stops at this character.
            if (ds > 0)
                s.DateSeparator = char(ds);
            // Only the first separator counts, even when the format mixes several.
            break;
        }
    }
    return s;
}

TFormatSettings& FormatSettings()
{
    // Built once from the default locale at the first call; later changes of the locale do not
    // reach it. The returned reference lets a caller change fields for every later call that uses
    // the default settings.
    static TFormatSettings settings = FormatSettingsFor(QLocale());
    return settings;
}

// ---- decimal digits ---------------------------------------------------------------

namespace {

// A finite value as 18 significant decimal digits (correctly rounded from the
// binary value) and the exponent e such that value = 0.d1d2... * 10^e.
struct Decimal {
    // Set only for values below zero; -0.0 counts as positive, so it never prints with a sign.
    bool negative = false;
    std::string digits;  // no leading zeros; "0" for zero
    int exponent = 0;
};

// Takes 17 digits after the point in scientific form, which is 18 significant digits. For 0.5,
// to_chars gives "5.00000000000000000e-01", so digits is "500000000000000000" and exponent is 0
// (0.5 = 0.5 * 10^0). Trailing zeros remain until RoundDigits drops digits.
Decimal ToDecimal(double v)
{
    Decimal d;
    d.negative = std::signbit(v) && v != 0.0;
    if (v == 0.0) {
        d.digits = "0";
        d.exponent = 0;
        return d;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    std::string s(buf, res.ptr);
    const auto epos = s.find('e');
    const int e10 = std::atoi(s.c_str() + epos + 1);
    std::string mant = s.substr(0, epos);
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    d.digits = mant;
    // to_chars counts its exponent for the form d.ddd, while Decimal uses 0.ddd, which needs one
    // more.
    d.exponent = e10 + 1;
    return d;
}

// Rounds the digits half away from zero so that only `keep` remain (keep may be
// <= 0: the value then rounds to zero or to one unit of the first kept place).
void RoundDigits(Decimal& d, int keep)
{
    if (d.digits == "0")
        return;
    if (keep >= int(d.digits.size()))
        return;
    // A negative keep means the value lies below half a unit of the last kept place. For example,
    // FixedText(0.0004, 2) has exponent -3 and keep -1, so the result is zero.
    if (keep < 0) {
        d.digits = "0";
        d.exponent = 0;
        return;
    }
    // Only the first dropped digit decides. Because the 18 digits follow the exact binary value,
    // 0.125 with 2 decimals rounds up to 0.13, but 2.675 is stored as 2.67499999999999982 and
    // gives 2.67.
    const bool up = d.digits[size_t(keep)] >= '5';
    // With keep 0 this empties the digits. A first digit of 5 or more then carries into a new '1':
    // 0.006 with 2 decimals has exponent -2 and becomes 0.1 * 10^-1 = 0.01.
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            d.digits[size_t(i)] += 1;
        }
    }
    // Trailing zeros go after a rounding, so the digit count is the count of significant digits
    // that GeneralText prints.
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    // The empty case is keep 0 with a first digit below 5; it becomes the canonical zero.
    if (d.digits.empty() || std::all_of(d.digits.begin(), d.digits.end(), [](char c) { return c == '0'; })) {
        d.digits = "0";
        d.exponent = 0;
    }
}

char DigitAt(const Decimal& d, int i)
{
    // Positions before the first digit or past the last one read as '0'. Padding the integer part
    // and the decimals therefore needs no special case.
    return (i >= 0 && i < int(d.digits.size())) ? d.digits[size_t(i)] : '0';
}

bool IsZero(const Decimal& d) { return d.digits == "0"; }

// Example: 1234.5 with 2 decimals and thousands. The digits are "12345" with exponent 4, the
// integer part is "1234" and becomes "1,234", and the decimals are DigitAt 4 and 5, "50". The
// result is "1,234.50".
std::string FixedText(double v, int decimals, bool thousands, const TFormatSettings& fs)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    Decimal d = ToDecimal(v);
    // Keeps exactly the digits that will show: the exponent's integer digits plus the decimals.
    RoundDigits(d, d.exponent + decimals);
    std::string intPart;
    // An exponent of 0 or less means a magnitude below 1 after rounding, so the integer part is a
    // single 0.
    if (IsZero(d) || d.exponent <= 0) {
        intPart = "0";
    } else {
        for (int i = 0; i < d.exponent; ++i)
            intPart.push_back(DigitAt(d, i));
    }
    if (thousands && intPart.size() > 3) {
        std::string g;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes before each position whose count of remaining digits is a multiple
            // of 3: "1234567" becomes "1,234,567".
            if (i > 0 && (n - i) % 3 == 0)
                g.push_back(fs.ThousandSeparator);
            g.push_back(intPart[size_t(i)]);
        }
        intPart = g;
    }
    std::string r;
    // A negative value that rounds to zero prints as "0.00", not "-0.00".
    if (d.negative && !IsZero(d))
        r.push_back('-');
    r += intPart;
    if (decimals > 0) {
        r.push_back(fs.DecimalSeparator);
        for (int i = 0; i < decimals; ++i)
            r.push_back(IsZero(d) ? '0' : DigitAt(d, d.exponent + i));
    }
    return r;
}

// The exponent part: (5, true, 3) gives "E+005" and (-7, false, 0) gives "E-7".
std::string ExponentText(int e, bool forceSign, int minDigits)
{
    std::string r = "E";
    if (e < 0)
        r.push_back('-');
    else if (forceSign)
        r.push_back('+');
    std::string n = std::to_string(e < 0 ? -e : e);
    while (int(n.size()) < minDigits)
        n.insert(n.begin(), '0');
    return r + n;
}

// Prints precision significant digits with one digit before the separator: 1234.5 with precision 3
// rounds to "123" with exponent 4, giving "1.23E+003". Zero gives "0.00E+000" for precision 3.
std::string ScientificText(double v, int precision, const TFormatSettings& fs)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    // ToDecimal yields 18 digits at most, so more cannot be told apart.
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(v);
    RoundDigits(d, precision);
    std::string r;
    if (d.negative && !IsZero(d))
        r.push_back('-');
    r.push_back(DigitAt(d, 0));
    if (precision > 1) {
        r.push_back(fs.DecimalSeparator);
        for (int i = 1; i < precision; ++i)
            r.push_back(DigitAt(d, i));
    }
    return r + ExponentText(IsZero(d) ? 0 : d.exponent - 1, true, 3);
}

// Picks fixed or scientific notation as the digits require. 1e20 with precision 15 has exponent 21
// and gives "1E20". 0.0001 has exponent -3 and stays "0.0001", while 0.00001 has exponent -4 and
// gives "1E-5".
std::string GeneralText(double v, int precision, const TFormatSettings& fs)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(v);
    RoundDigits(d, precision);
    if (IsZero(d))
        return "0";
    std::string r;
    if (d.negative)
        r.push_back('-');
    const int nd = int(d.digits.size());
    // Scientific when the integer digits exceed the precision or there would be more than three
    // zeros after the separator.
    if (d.exponent > precision || d.exponent < -3) {
        r.push_back(d.digits[0]);
        if (nd > 1) {
            r.push_back(fs.DecimalSeparator);
            r.append(d.digits, 1, std::string::npos);
        }
        return r + ExponentText(d.exponent - 1, false, 0);
    }
    // For a magnitude below 1, the leading zeros come from the exponent: exponent -3 with digits
    // "1" gives "0.0001".
    if (d.exponent <= 0) {
        r += "0";
        r.push_back(fs.DecimalSeparator);
        r.append(size_t(-d.exponent), '0');
        r += d.digits;
        return r;
    }
    // DigitAt pads missing integer digits: 100 has digits "1" and exponent 3, giving "100" with no
    // separator.
    for (int i = 0; i < d.exponent; ++i)
        r.push_back(DigitAt(d, i));
    if (nd > d.exponent) {
        r.push_back(fs.DecimalSeparator);
        r.append(d.digits, size_t(d.exponent), std::string::npos);
    }
    return r;
}

[[noreturn]] void FormatError(const AnsiString& fmt)
{
    // Carries the whole format text, not the spec that failed.
    throw EConvertError(SInvalidFormat, {fromAnsi(fmt)});
}

} // namespace

// ---- Format ---------------------------------------------------------------------

AnsiString Format(const AnsiString& fmt, std::initializer_list<TVarRec> args)
{
    return Format(fmt, args, FormatSettings());
}

AnsiString Format(const AnsiString& fmt, std::initializer_list<TVarRec> argList,
                  const TFormatSettings& fs)
{
    // Copied so the arguments can be indexed by position.
    const std::vector<TVarRec> args(argList);
    AnsiString out;
    size_t i = 0;
    // The argument that the next spec without an index takes. An explicit index also moves it, so
    // "%1:s %s" takes arguments 1 and 2.
    int next = 0;
    const size_t n = fmt.size();

    // An index without an argument raises SArgumentMissing, not SInvalidFormat.
    auto takeArg = [&](int index) -> const TVarRec& {
        if (index < 0 || index >= int(args.size()))
            throw EConvertError(SArgumentMissing, {fromAnsi(fmt)});
        return args[size_t(index)];
    };
    // Reads a '*' (the next argument, which must be an integer) or a run of digits into value.
    // When it finds neither, it returns false and leaves i where it was.
    auto readNumber = [&](int& value) -> bool {
        if (i < n && fmt[i] == '*') {
            const auto& a = takeArg(next++);
            if (!std::holds_alternative<int64_t>(a.value()))
                FormatError(fmt);
            value = int(std::get<int64_t>(a.value()));
            ++i;
            return true;
        }
        if (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            value = 0;
            while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
                // Capped at 2^20, so a long digit run cannot overflow int or ask for an unbounded
                // padding.
                value = std::min(value * 10 + (fmt[i] - '0'), 1 << 20);
                ++i;
            }
            return true;
        }
        return false;
    };

    while (i < n) {
        const char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        // "%%" writes one '%' and takes no argument.
        if (i < n && fmt[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        int index = -1, width = -1, prec = -1;
        bool left = false;
        // [index ":"] ["-"] [width] ["." prec] type
        int num = 0;
        const size_t save = i;
        // The number counts as an index only when a ':' follows. '*' is excluded here so that
        // "%*d" still reads its width from an argument. Otherwise i goes back and the digits are
        // read again as the width: "%2:-8s" has index 2, left alignment and width 8.
        if (i < n && fmt[i] != '*' && readNumber(num) && i < n && fmt[i] == ':') {
            index = num;
            ++i;
        } else {
            i = save;
        }
        if (i < n && fmt[i] == '-') {
            left = true;
            ++i;
        }
        if (readNumber(num))
            width = num;
        if (i < n && fmt[i] == '.') {
            ++i;
            // A '.' without digits means precision 0.
            if (!readNumber(num))
                num = 0;
            prec = num;
        }
        // A format that ends after '%' or its modifiers has no type.
        if (i >= n)
            FormatError(fmt);
        // Type letters are case-insensitive: "%D" works like "%d".
        const char type = char(std::tolower(uint8_t(fmt[i])));
        ++i;
        if (index >= 0)
            next = index;
        const TVarRec& arg = takeArg(next++);
        const auto& v = arg.value();
        std::string text;
        switch (type) {
        case 'd':
        case 'u': {
            if (!std::holds_alternative<int64_t>(v))
                FormatError(fmt);
            int64_t x = std::get<int64_t>(v);
            // 'u' takes the low 32 bits of a negative value: -1 prints as 4294967295.
            if (type == 'u' && x < 0)
                x = int64_t(uint32_t(x));
            const bool neg = x < 0;
            // The magnitude is negated as unsigned, so INT64_MIN prints correctly.
            std::string digits = std::to_string(neg ? uint64_t(0) - uint64_t(x) : uint64_t(x));
            // Precision is a minimum count of digits, zero-padded after the sign: "%.4d" of -7
            // gives "-0007".
            while (prec > 0 && int(digits.size()) < prec)
                digits.insert(digits.begin(), '0');
            text = (neg ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (!std::holds_alternative<int64_t>(v))
                FormatError(fmt);
            const int64_t x = std::get<int64_t>(v);
            // A negative value within int32 prints as 32-bit two's complement, so -1 gives
            // "FFFFFFFF". Smaller values print with all 64 bits.
            const uint64_t ux = (x < 0 && x >= std::numeric_limits<int32_t>::min()) ? uint64_t(uint32_t(x)) : uint64_t(x);
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, ux, 16);
            text.assign(buf, r.ptr);
            for (auto& ch : text)
                ch = char(std::toupper(uint8_t(ch)));
            while (prec > 0 && int(text.size()) < prec)
                text.insert(text.begin(), '0');
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            double x;
            if (std::holds_alternative<double>(v))
                x = std::get<double>(v);
            else
                FormatError(fmt);
            // Without a precision, 'e' and 'g' use 15 significant digits and 'f', 'n' and 'm' use
            // 2 decimals. The fixed forms take at most 18 decimals.
            if (type == 'e')
                text = ScientificText(x, prec < 0 ? 15 : prec, fs);
            else if (type == 'g')
                text = GeneralText(x, prec < 0 ? 15 : prec, fs);
            else if (type == 'f')
                text = FixedText(x, prec < 0 ? 2 : std::min(prec, 18), false, fs);
            else if (type == 'n')
                text = FixedText(x, prec < 0 ? 2 : std::min(prec, 18), true, fs);
            else
                text = FixedText(x, prec < 0 ? 2 : std::min(prec, 18), true, fs) + " \x80";
            break;
        }
        case 's': {
            if (!std::holds_alternative<AnsiString>(v))
                FormatError(fmt);
            text = std::get<AnsiString>(v);
            // For strings the precision is a maximum length: "%.3s" of "abcdef" gives "abc".
            if (prec >= 0 && int(text.size()) > prec)
                text.resize(size_t(prec));
            break;
        }
        // A pointer or an integer, printed in upper-case hex padded to two digits per pointer
        // byte: 16 digits where pointers are 8 bytes.
        case 'p': {
            uint64_t p;
            if (std::holds_alternative<const void*>(v))
                p = uint64_t(reinterpret_cast<uintptr_t>(std::get<const void*>(v)));
            else if (std::holds_alternative<int64_t>(v))
                p = uint64_t(std::get<int64_t>(v));
            else
                FormatError(fmt);
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, p, 16);
            text.assign(buf, r.ptr);
            for (auto& ch : text)
                ch = char(std::toupper(uint8_t(ch)));
            const size_t minDigits = sizeof(void*) * 2;
            while (text.size() < minDigits)
                text.insert(text.begin(), '0');
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width pads with spaces, on the right with '-' and otherwise on the left. A longer text
        // is never cut.
        if (width > int(text.size())) {
            const std::string pad(size_t(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

// ---- conversions -----------------------------------------------------------------

AnsiString IntToStr(int64_t v)
{
    return std::to_string(v);
}

// A negative value shows all 64 bits: IntToHex(-1, 4) gives sixteen 'F's. digits is only a
// minimum.
AnsiString IntToHex(int64_t v, int digits)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, uint64_t(v), 16);
    std::string s(buf, r.ptr);
    for (auto& c : s)
        c = char(std::toupper(uint8_t(c)));
    while (int(s.size()) < digits)
        s.insert(s.begin(), '0');
    return s;
}

// Accepts leading spaces, one sign, an optional '$' or "0x" for hex, and digits up to the very
// end; trailing spaces fail. "-$10" gives -16.
bool TryStrToInt64(const AnsiString& s, int64_t& v)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with nothing after it fails. from_chars also refuses a second sign, so
    // "--5" fails.
    if (i >= s.size())
        return false;
    uint64_t u = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), u, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    // Unsigned hex keeps its bit pattern: "$FFFFFFFFFFFFFFFF" gives -1.
    if (base == 16 && !neg) {
        v = int64_t(u);
        return true;
    }
    // A negative value may reach magnitude 2^63, which is INT64_MIN.
    const uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                               : uint64_t(std::numeric_limits<int64_t>::max());
    if (u > limit)
        return false;
    // The negation happens in unsigned arithmetic, where 2^63 does not overflow.
    v = neg ? int64_t(0 - u) : int64_t(u);
    return true;
}

bool TryStrToInt(const AnsiString& s, int32_t& v)
{
    int64_t x;
    if (!TryStrToInt64(s, x))
        return false;
    // Hex is recognised by searching the whole text. Hex values up to 0xFFFFFFFF take their 32-bit
    // pattern: "$FFFFFFFF" gives -1.
    const bool hex = s.find('$') != std::string::npos || s.find("0x") != std::string::npos
                     || s.find("0X") != std::string::npos;
    if (hex && x >= 0 && x <= int64_t(std::numeric_limits<uint32_t>::max())) {
        v = int32_t(uint32_t(x));
        return true;
    }
    // Decimal values, and hex values outside the unsigned 32-bit range, must fit int32.
    if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
        return false;
    v = int32_t(x);
    return true;
}

int32_t StrToInt(const AnsiString& s)
{
    int32_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError(SInvalidInteger, {fromAnsi(s)});
    return v;
}

int32_t StrToIntDef(const AnsiString& s, int32_t def)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(const AnsiString& s)
{
    int64_t v;
    if (!TryStrToInt64(s, v))
        throw EConvertError(SInvalidInteger, {fromAnsi(s)});
    return v;
}

int64_t StrToInt64Def(const AnsiString& s, int64_t def)
{
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

AnsiString FloatToStr(double v)
{
    return FloatToStr(v, FormatSettings());
}

AnsiString FloatToStr(double v, const TFormatSettings& settings)
{
    // 15 significant digits in the general form: 0.1 gives "0.1" and 1e20 gives "1E20".
    return GeneralText(v, 15, settings);
}

bool TryStrToFloat(const AnsiString& s, double& v)
{
    return TryStrToFloat(s, v, FormatSettings());
}

// Accepts an optional sign, digits with at most one decimal separator from fs, and an optional
// exponent. Nothing may follow. With ',' as the separator, "1,5e3" becomes "1.5e3", which is 1500;
// a '.' there stops the digits and the text fails. Group separators, "INF" and "NAN" are not
// accepted.
bool TryStrToFloat(const AnsiString& input, double& v, const TFormatSettings& fs)
{
    // Trim removes every byte up to and including the space, control characters among them.
    const AnsiString s = Trim(input);
    if (s.empty())
        return false;
    // Rewrite into the plain form from_chars reads: sign, digits, '.', exponent.
    std::string t;
    size_t i = 0;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            t.push_back(c);
            digits = true;
        } else if (c == fs.DecimalSeparator && !point) {
            t.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    // At least one digit is needed, so "." and "-" alone fail.
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        t.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            t.push_back(s[i++]);
        bool expDigits = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            t.push_back(s[i++]);
            expDigits = true;
        }
        // An 'e' needs digits: "1e" and "1e+" fail.
        if (!expDigits)
            return false;
    }
    if (i != s.size())
        return false;
    double x = 0;
    // from_chars reads the plain '.' form whatever the C locale is. A value beyond the double
    // range, such as "1e400", is refused as out of range.
    auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    // The sign goes on after the conversion, so "-0" gives -0.0.
    v = neg ? -x : x;
    return true;
}

double StrToFloat(const AnsiString& s)
{
    return StrToFloat(s, FormatSettings());
}

double StrToFloat(const AnsiString& s, const TFormatSettings& settings)
{
    double v;
    if (!TryStrToFloat(s, v, settings))
        throw EConvertError(SInvalidFloat, {fromAnsi(s)});
    return v;
}

double StrToFloatDef(const AnsiString& s, double def)
{
    return StrToFloatDef(s, def, FormatSettings());
}

double StrToFloatDef(const AnsiString& s, double def, const TFormatSettings& settings)
{
    double v;
    return TryStrToFloat(s, v, settings) ? v : def;
}

// ---- text -----------------------------------------------------------------------------

AnsiString UpperCase(const AnsiString& s)
{
    // Only ASCII letters change; code-page letters above 0x7F stay as they are.
    AnsiString r = s;
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return r;
}

AnsiString LowerCase(const AnsiString& s)
{
    AnsiString r = s;
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return r;
}

namespace {
// Maps each character through a Unicode case mapping; letters whose other
// case the code page cannot hold (the sharp s has no upper case) stay.
template <typename Map>
AnsiString MapAnsiCase(const AnsiString& s, Map map)
{
    AnsiString r = s;
    for (auto& c : r) {
        // Goes byte to Unicode, maps the case, then goes back. A negative result means the code
        // page cannot hold the mapped letter, and the byte stays. Length and positions never
        // change.
        const int b = UnicodeToAnsiChar(map(QChar(AnsiCharToUnicode(uint8_t(c)))).unicode());
        if (b >= 0)
            c = char(b);
    }
    return r;
}
} // namespace

AnsiString AnsiUpperCase(const AnsiString& s)
{
    return MapAnsiCase(s, [](QChar c) { return c.toUpper(); });
}

AnsiString AnsiLowerCase(const AnsiString& s)
{
    return MapAnsiCase(s, [](QChar c) { return c.toLower(); });
}

// The difference of the first differing bytes after ASCII upper-casing, compared as unsigned, then
// the difference of the lengths: "abc" against "ABD" gives 'C' - 'D' = -1.
int CompareText(const AnsiString& a, const AnsiString& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = uint8_t(a[i]), cb = uint8_t(b[i]);
        if (ca >= 'a' && ca <= 'z') ca -= 32;
        if (cb >= 'a' && cb <= 'z') cb -= 32;
        if (ca != cb)
            return ca - cb;
    }
    return int(a.size()) - int(b.size());
}

bool SameText(const AnsiString& a, const AnsiString& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(const AnsiString& a, const AnsiString& b)
{
    // Raw byte order. Only the sign of the result carries meaning.
    const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return r != 0 ? r : int(a.size()) - int(b.size());
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b)
{
    // Both texts are case-folded before the locale comparison. Ties are broken by code units, so
    // two different texts never compare as equal, which keeps a sort order stable.
    const QString qa = fromAnsi(a).toCaseFolded();
    const QString qb = fromAnsi(b).toCaseFolded();
    if (qa == qb)
        return 0;
    const int r = QString::localeAwareCompare(qa, qb);
    return r != 0 ? r : qa.compare(qb);
}

bool AnsiSameText(const AnsiString& a, const AnsiString& b)
{
    // Equal bytes answer without decoding. Otherwise Qt compares the decoded texts without case.
    return a == b || fromAnsi(a).compare(fromAnsi(b), Qt::CaseInsensitive) == 0;
}

int AnsiCompareStr(const AnsiString& a, const AnsiString& b)
{
    if (a == b)
        return 0;
    const QString qa = fromAnsi(a), qb = fromAnsi(b);
    const int r = QString::localeAwareCompare(qa, qb);
    return r != 0 ? r : qa.compare(qb);
}

AnsiString Trim(const AnsiString& s)
{
    return TrimLeft(TrimRight(s));
}

AnsiString TrimLeft(const AnsiString& s)
{
    size_t i = 0;
    while (i < s.size() && uint8_t(s[i]) <= ' ')
        ++i;
    return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s)
{
    size_t n = s.size();
    while (n > 0 && uint8_t(s[n - 1]) <= ' ')
        --n;
    return s.substr(0, n);
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, int flags)
{
    // An empty pattern returns s unchanged rather than matching everywhere.
    if (oldPattern.empty())
        return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    // The search runs on upper-cased copies, but the text is copied from the original. This works
    // because AnsiUpperCase maps byte for byte, so the positions match.
    const AnsiString hay = ignoreCase ? AnsiUpperCase(s) : s;
    const AnsiString pat = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    AnsiString r;
    size_t pos = 0;
    while (true) {
        const size_t f = hay.find(pat, pos);
        if (f == std::string::npos) {
            r.append(s, pos, std::string::npos);
            break;
        }
        r.append(s, pos, f - pos);
        r += newPattern;
        // The search goes on after the replaced text, so inserted text is never searched again:
        // replacing every "a" in "aa" with "aa" gives "aaaa".
        pos = f + pat.size();
        if (!(flags & rfReplaceAll)) {
            r.append(s, pos, std::string::npos);
            break;
        }
    }
    return r;
}

AnsiString QuotedStr(const AnsiString& s)
{
    // Inner quotes are doubled: it's becomes 'it''s'.
    return "'" + StringReplace(s, "'", "''", rfReplaceAll) + "'";
}

int Pos(const AnsiString& sub, const AnsiString& s)
{
    // 1-based position; 0 when sub is not found or is empty.
    if (sub.empty())
        return 0;
    const size_t f = s.find(sub);
    return f == std::string::npos ? 0 : int(f) + 1;
}

// ---- files --------------------------------------------------------------------------

// By the name's own bytes, so that a name that is no UTF-8 is found.
bool FileExists(const QString& fileName)
{
    struct stat st;
    // stat follows links: a link to a file counts as existing, and a dangling link does not.
    return ::stat(EncodeFileName(fileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& dir)
{
    struct stat st;
    return ::stat(EncodeFileName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const QString& fileName)
{
    return QFile::remove(fileName);
}

// Function pointers through which ReplaceFileContents writes and syncs. They start as the system
// calls and can be replaced.
ssize_t (*ReplaceFileWrite)(int Fd, const void* Buffer, size_t Count) = ::write;
int (*ReplaceFileSync)(int Fd) = ::fsync;

namespace {

// The file Path stands for: the end of its chain of links, live or dangling
// (a relative target counts from the link's folder). 0, ELOOP for a chain
// that does not end, EACCES for a link of another user (root's but), or the
// errno of a link that cannot be read.
int FollowLinks(QByteArray& Path)
{
    // Returns 0 also when lstat fails, for example because nothing exists there. Path then names
    // the file to create.
    constexpr int MaxLinks = 40;  // as the system follows them
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(Path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        // Forty links are followed; one more still being a link gives ELOOP.
        if (links == MaxLinks)
            return ELOOP;
        // Another user's link would have the user write wherever it leads,
        // also over files that user may not touch.
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return EACCES;
        char target[PATH_MAX + 1];
        const ssize_t n = ::readlink(Path.constData(), target, sizeof target);
        if (n < 0)
            return errno;
        // A result that fills the whole buffer may be cut short, so it is refused.
        if (size_t(n) == sizeof target)
            return ENAMETOOLONG;
        QByteArray next(target, n);
        // A relative target is joined to the link's folder: "/home/u/doc" pointing to "../x" gives
        // "/home/u/../x". A link without a '/' in its path leaves the target relative to the
        // working folder.
        if (!next.startsWith('/'))
            next.prepend(Path.left(Path.lastIndexOf('/') + 1));
        Path = next;
    }
}

} // namespace

// Walks Folder one part at a time from "/" or the working folder, opening each part without
// following links. A link is followed only when it belongs to the user or root; its target's parts
// go in front of the parts still to walk, and an absolute target starts again at "/". The result
// is a read handle with Readable true, an O_PATH handle with Readable false when the folder may
// not be read, or -1 with errno set.
int OpenFolderByOwnLinks(const QByteArray& Folder, bool& Readable)
{
    constexpr int MaxLinks = 40;  // as the system follows them
    const auto root = [](const QByteArray& Path) {
        return ::open(Path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    };
    const auto fail = [](int Fd, int Error) {
        if (Fd >= 0)
            ::close(Fd);
        errno = Error;
        return -1;
    };
    // The parts still to walk, the next last.
    QList<QByteArray> rest = Folder.split('/');
    // Reversed so that takeLast yields the next part. For "a/l/b" where l points to "x/y", the
    // remaining parts after "l" are [b]; appending the reversed target gives [b, y, x], walked as
    // x, y, b.
    std::reverse(rest.begin(), rest.end());
    int fd = root(Folder);
    for (int links = 0; fd >= 0 && !rest.isEmpty();) {
        const QByteArray part = rest.takeLast();
        // Empty parts (from "//" or a leading '/') and "." are skipped. ".." is opened as an entry
        // of the current handle, going up the folders actually reached.
        if (part.isEmpty() || part == ".")
            continue;
        struct stat st {};
        // O_PATH with O_NOFOLLOW opens a link itself, so fstat reports it as a link instead of
        // following it.
        const int next = ::openat(fd, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 || ::fstat(next, &st) != 0)
            return fail(fd, errno);
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = next;
            continue;
        }
        ::close(next);
        // A part that is neither a folder nor a link, such as a regular file, ends the walk.
        if (!S_ISLNK(st.st_mode))
            return fail(fd, ENOTDIR);
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return fail(fd, EACCES);
        char target[PATH_MAX + 1];
        // Links are counted over the whole walk, so a chain longer than 40 gives ELOOP.
        const ssize_t n = ++links > MaxLinks ? -1 : ::readlinkat(fd, part.constData(), target, sizeof target);
        if (n < 0 || size_t(n) == sizeof target)
            return fail(fd, links > MaxLinks ? ELOOP : n < 0 ? errno : ENAMETOOLONG);
        const QByteArray to(target, int(n));
        const QList<QByteArray> parts = to.split('/');
        rest.append(QList<QByteArray>(parts.rbegin(), parts.rend()));
        // A relative target goes on from the folder that holds the link, which fd still is.
        if (to.startsWith('/')) {
            ::close(fd);
            fd = root(to);
        }
    }
    if (fd < 0)
        return -1;
    // The O_PATH handle cannot be listed or synced, so "." is opened again for reading.
    const int opened = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Readable = opened >= 0;
    // Without read permission, the O_PATH handle still serves openat and renameat, and Readable
    // stays false.
    if (opened < 0 && errno == EACCES)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return opened;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether Name in DirFd is, without a link, the file that Fd has open.
bool NamesFile(int DirFd, const char* Name, int Fd)
{
    struct stat named {}, open {};
    return ::fstatat(DirFd, Name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(Fd, &open) == 0 &&
           SameFile(named, open);
}

// The name prefix of a save's temporaries; the random part follows it.
const char SaveTemporaryPrefix[] = ".lumiseite-";

// The extended attribute that marks a temporary as the program's own; its
// value is the random part of the temporary's name.
const char TemporaryMark[] = "user.lumiseite.temporary";
// 32 hex digits, from 16 random bytes.
constexpr size_t TemporaryRandomLength = 32;

// Where locks are not seen across machines, a temporary is a leftover only
// once it is this old (seconds).
constexpr time_t NetworkLeftoverAge = 24 * 60 * 60;

// The random part of Name when it has the form Prefix + 32 lower-case hex
// digits; empty otherwise.
QByteArray RandomPartOf(const char* Name, const char* Prefix)
{
    // Only the prefix followed by exactly 32 lower-case hex digits qualifies: upper case, other
    // characters or another length give empty.
    const size_t prefix = std::strlen(Prefix);
    if (std::strncmp(Name, Prefix, prefix) != 0)
        return QByteArray();
    const char* random = Name + prefix;
    const bool ok = std::strlen(random) == TemporaryRandomLength &&
                    std::all_of(random, random + TemporaryRandomLength,
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    return ok ? QByteArray(random) : QByteArray();
}

// Whether the file system of Fd is one whose locks other machines do not see.
bool OnNetworkFileSystem(int Fd)
{
    struct statfs fs {};
    // An unknown file system is treated as a network one, so only old leftovers there are removed.
    if (TemporaryStatFs(Fd, &fs) != 0)
        return true;  // unknown: the careful answer
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x47504653:  // GPFS
    case 0x0BD00BD0:  // Lustre
        return true;
    case 0x65735546: {  // FUSE: sshfs and others, but a block device's is a local disk
        struct stat st {};
        // major(st_dev) is 0 for a file system without a block device, which is taken here as
        // remote.
        return ::fstat(Fd, &st) != 0 || major(st.st_dev) == 0;
    }
    default: return false;
    }
}

// The last 32 bytes of a temporary's name: its random part.
const char* RandomTail(const char* Name)
{
    // A name shorter than 32 bytes is returned whole.
    const size_t length = std::strlen(Name);
    return Name + length - std::min(length, TemporaryRandomLength);
}

// The folder of the program's records of its temporaries, one file for each,
// named by its random part and holding its path.
QByteArray TemporaryRecords()
{
    // XDG_STATE_HOME when it is absolute, else $HOME/.local/state. With neither, the result is
    // empty and nothing is recorded or looked up.
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) {  // a relative one counts as none
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            return QByteArray();
        state = home + "/.local/state";
    }
    return state + "/lumiseite/temporaries";
}

// The path of the entry Name of the open folder DirFd, empty where it cannot
// be told.
QByteArray PathIn(int DirFd, const char* Name)
{
    char folder[PATH_MAX];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(DirFd);
    // /proc/self/fd gives the path of the open folder. A text that fills the buffer or does not
    // start with '/' yields no path.
    const ssize_t n = ::readlink(self.constData(), folder, sizeof folder);
    if (n <= 0 || size_t(n) == sizeof folder || folder[0] != '/')
        return QByteArray();
    // The root folder already ends in '/', so its entries become "/" + Name without a doubled
    // slash.
    return (folder[n - 1] == '/' ? QByteArray(folder, n) : QByteArray(folder, n) + '/') + Name;
}

// What a record holds of the temporary Name of DirFd, open in Fd: its path
// and the entry itself (device and inode), so that another entry given its
// name is not taken for it; empty where it cannot be told.
QByteArray RecordOf(int DirFd, const char* Name, int Fd)
{
    struct stat st {};
    const QByteArray path = PathIn(DirFd, Name);
    if (path.isEmpty() || ::fstat(Fd, &st) != 0)
        return QByteArray();
    // The record reads "path\ndevice inode". A different file that later gets the same name has
    // another device or inode and does not match.
    return path + '\n' + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
}

// Records that the temporary Name of DirFd, open in Fd, is the program's own.
void RecordTemporary(int DirFd, const char* Name, int Fd)
{
    const QByteArray records = TemporaryRecords(), path = RecordOf(DirFd, Name, Fd);
    if (records.isEmpty() || path.isEmpty())
        return;
    // Creates each parent of the records folder with mode 0700, ignoring failures such as EEXIST;
    // existing folders keep their modes.
    for (qsizetype slash = records.indexOf('/', 1); slash >= 0; slash = records.indexOf('/', slash + 1))
        ::mkdir(records.left(slash).constData(), 0700);
    ::mkdir(records.constData(), 0700);
    // One record per temporary, named by the last 32 bytes of its name.
    const QByteArray record = records + '/' + RandomTail(Name);
    // O_TRUNC overwrites an older record of the same name, and O_NOFOLLOW refuses a link in its
    // place.
    const int fd = ::open(record.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A short write removes the record, so no partial record stays.
    if (::write(fd, path.constData(), size_t(path.size())) != path.size()) {
        ::close(fd);
        ::unlink(record.constData());
        return;
    }
    ::close(fd);
}

// Whether the program's record names Name of DirFd, open in Fd, as its
// temporary.
bool Recorded(int DirFd, const char* Name, int Fd)
{
    const QByteArray records = TemporaryRecords(), path = RecordOf(DirFd, Name, Fd);
    if (records.isEmpty() || path.isEmpty())
        return false;
    QFile record(QFile::decodeName(records + '/' + RandomTail(Name)));
    // Reading one byte more than the expected text makes a longer record fail the comparison: only
    // an exact match counts.
    return record.open(QIODevice::ReadOnly) && record.read(path.size() + 1) == path;
}

// Marks Fd as the temporary Name of DirFd; where the file system keeps no
// mark, the program's record names it.
void MarkTemporary(int DirFd, const char* Name, int Fd)
{
    const char* random = RandomTail(Name);
    // The attribute holds the random tail. Where the file system refuses the attribute, a record
    // file stands in.
    if (::fsetxattr(Fd, TemporaryMark, random, std::strlen(random), 0) != 0)
        RecordTemporary(DirFd, Name, Fd);
}

// Gives Fd, a file made without a name, a temporary's name in DirFd, locked
// and marked before it shows: 0 or the errno.
int NameTemporary(int DirFd, int Fd, QByteArray& Name)
{
    ::flock(Fd, LOCK_EX | LOCK_NB);
    // The /proc/self/fd link names the unnamed file, and linkat with AT_SYMLINK_FOLLOW gives it a
    // name in DirFd.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd);
    for (;;) {
        Name = TemporaryName(SaveTemporaryPrefix);
        // The mark comes before the link, so the name never appears unmarked.
        MarkTemporary(DirFd, Name.constData(), Fd);
        if (::linkat(AT_FDCWD, self.constData(), DirFd, Name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        const int err = errno;
        // Each failed try drops its record. EEXIST tries a new random name; any other error ends
        // the attempt.
        ForgetTemporary(Name.constData());
        Name.clear();
        if (err != EEXIST)
            return err;
    }
}

// Removes the leftover Name of DirFd while it is still the file Fd, which
// it closes first: a FUSE file system keeps a removed file that is open
// under a hidden name.
bool RemoveFile(int DirFd, const char* Name, int Fd)
{
    struct stat held {};
    // The identity is taken before the close, which must come first (see above). RemoveEntryAt
    // then removes the name only while it still names this file.
    const bool known = ::fstat(Fd, &held) == 0;
    ::close(Fd);
    return known && RemoveEntryAt(DirFd, Name, held) == 0;
}

} // namespace

bool UnnamedFilesCanBeNamed()
{
    struct stat st {};
    // Naming an unnamed file goes through /proc/self/fd, so without that folder such files cannot
    // get a name.
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
}

// Through this pointer OnNetworkFileSystem asks for the file system type; it starts as fstatfs.
int (*TemporaryStatFs)(int Fd, struct statfs* Buffer) = ::fstatfs;

// Name + Insert before the name's extension + Suffix, in at most Max bytes: a
// name too long for that loses the end of its stem, never within a character,
// and keeps an extension of up to 16 bytes.
QByteArray NameWithin(const QByteArray& name, const QByteArray& insert, const QByteArray& suffix, qsizetype max)
{
    // Example: "report.pdf" with insert " (2)" and max 255 gives "report (2).pdf". A dot at
    // position 0, as in ".profile", is not taken as an extension.
    const qsizetype dot = name.lastIndexOf('.');
    if (name.size() + insert.size() + suffix.size() <= max)
        return dot > 0 ? name.left(dot) + insert + name.mid(dot) + suffix : name + insert + suffix;
    // The extension includes its dot. A longer one is dropped as an extension, so the cut below
    // removes its end along with the stem.
    const QByteArray ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QByteArray();
    const QByteArray stem = name.left(name.size() - ext.size());
    // Never negative: when insert, suffix and extension fill max, the stem is dropped entirely.
    qsizetype keep = std::max<qsizetype>(max - insert.size() - suffix.size() - ext.size(), 0);
    // Not within a character: back to its first byte, at most 3 bytes before
    // (bytes that are no UTF-8 are cut where they are).
    auto follows = [&](qsizetype i) { return i < stem.size() && (uint8_t(stem[i]) & 0xC0) == 0x80; };
    qsizetype start = keep;
    // Steps back over at most 3 continuation bytes. A cut in the middle of "é" (C3 A9), at A9,
    // backs up to the lead byte C3, so the whole character goes. When no lead byte is found, the
    // cut stays where it was.
    while (start > 0 && keep - start < 3 && follows(start))
        --start;
    if (start < keep && (uint8_t(stem[start]) & 0xC0) == 0xC0)
        keep = start;
    return stem.left(keep) + insert + ext + suffix;
}

QByteArray TemporaryName(const char* Prefix)
{
    // 16 random bytes; toHex turns them into 32 lower-case digits, the form RandomPartOf accepts.
    QByteArray random(TemporaryRandomLength / 2, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return Prefix + random.toHex();
}

int LockTemporary(int DirFd, const char* Name, int Fd)
{
    // EWOULDBLOCK means another process, a sweep, holds the lock. EAGAIN makes the caller drop
    // this file and try a new name.
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR)
            return EAGAIN;
        return 0;  // no locks here: nothing is swept here either
    }
    // A sweep that took the temporary before the lock has removed it.
    if (!NamesFile(DirFd, Name, Fd))
        return EAGAIN;
    // Marked only after the lock, so a sweep that finds the mark also finds the lock held.
    MarkTemporary(DirFd, Name, Fd);
    return 0;
}

void ForgetTemporary(const char* Name)
{
    // Drops the record by its random tail. Without a records folder it does nothing, and a missing
    // record is harmless.
    const QByteArray records = TemporaryRecords();
    if (!records.isEmpty())
        ::unlink((records + '/' + RandomTail(Name)).constData());
}

int OpenLeftover(int DirFd, const char* Name, const char* Prefix, bool Folder)
{
    // Returns a read handle, locked exclusively, when Name is a leftover of the program; otherwise
    // -1.
    const QByteArray random = RandomPartOf(Name, Prefix);
    if (random.isEmpty())
        return -1;
    const auto ofKind = [Folder](const struct stat& st) { return Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode); };
    // Only the user's own files or folders are opened: no link, pipe or device.
    struct stat st {};
    // The entry is checked without following a link before it is opened: it must be of the wanted
    // kind and belong to the user.
    if (::fstatat(DirFd, Name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !ofKind(st) || st.st_uid != ::geteuid())
        return -1;
    // O_NONBLOCK and O_NOCTTY keep an entry swapped in after the check, such as a pipe or a
    // terminal, from blocking the open or becoming the controlling terminal. The handle is checked
    // again after opening.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (Folder ? O_DIRECTORY : 0);
    const int fd = ::openat(DirFd, Name, flags);
    if (fd < 0)
        return -1;
    char mark[TemporaryRandomLength + 1];
    // The buffer holds one byte more than a mark. A longer value fails to read, and a shorter one
    // fails the size check.
    const ssize_t markSize = ::fgetxattr(fd, TemporaryMark, mark, sizeof mark);
    struct stat open {};
    const bool marked = markSize == ssize_t(random.size()) && QByteArrayView(mark, markSize) == random;
    // The record is consulted only when no attribute could be read. An attribute with another
    // value rejects the file.
    const bool own = ::fstat(fd, &open) == 0 && ofKind(open) && open.st_uid == ::geteuid() &&
                     (marked || (markSize < 0 && Recorded(DirFd, Name, fd)));
    // Where other machines do not see the lock, only an old one is left over.
    const bool old = own && (!OnNetworkFileSystem(fd) || open.st_mtim.tv_sec < std::time(nullptr) - NetworkLeftoverAge);
    // Locked and still under that name: its maker has ended.
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesFile(DirFd, Name, fd))
        return fd;
    ::close(fd);
    return -1;
}

void SweepTemporaries(int DirFd, const char* Prefix, bool Folders,
                      const std::function<bool(int DirFd, const char* Name, int Fd)>& Remove)
{
    // A separate handle for listing, so closedir does not close DirFd.
    const int listFd = ::openat(DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(dir))
        if (!RandomPartOf(e->d_name, Prefix).isEmpty())
            names.emplace_back(e->d_name);
    ::closedir(dir);
    // All names are collected before any is removed, so removals do not disturb the listing. The
    // callback gets the open, locked handle and must close it, as RemoveFile does; only a true
    // result drops the record.
    for (const QByteArray& name : names) {
        const int fd = OpenLeftover(DirFd, name.constData(), Prefix, Folders);
        if (fd >= 0 && Remove(DirFd, name.constData(), fd))
            ForgetTemporary(name.constData());
    }
}

// Returns 0 or an errno. On failure the old file stays as it was and no temporary is left under a
// name the removal can still identify.
int ReplaceFileContents(const QString& FileName, const void* Data, size_t Size)
{
    // Through a link, live or dangling, the file it names is written and the
    // link stays.
    QByteArray target = EncodeFileName(FileName);
    // A link such as doc.txt pointing to ../shared/doc.txt makes the target that path. The link
    // itself stays unchanged.
    if (const int err = FollowLinks(target))
        return err;
    const qsizetype slash = target.lastIndexOf('/');
    // "doc.txt" gives ".", "/doc.txt" gives "/", and "/a/doc.txt" gives "/a".
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    // Renaming over a file needs only write access to its folder; this check keeps a file the user
    // may not write from being replaced. AT_EACCESS checks with the effective ids.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return errno;
    // A folder that may be written but not read is neither swept nor synced.
    bool readable = false;
    // The folder is reached only through the user's own links or root's, like the target.
    const int dir = OpenFolderByOwnLinks(folder, readable);
    if (dir < 0)
        return errno;
    // What earlier saves that were killed left here goes first.
    if (readable) {
        // Sweeping needs a listing, so a folder that may be written but not read keeps its
        // leftovers.
        SweepTemporaries(dir, SaveTemporaryPrefix, false, RemoveFile);
        SweepRemovalFolders(dir);
    }
    // A new file is made with the permissions the umask leaves; one that
    // replaces the user's own keeps its. Where the file system allows, the
    // contents get no name until they are whole; elsewhere a named temporary
    // is made. Either stays locked until it has its final name.
    QByteArray temp;
    // O_TMPFILE makes a file without a name. Its mode is 0666 less the umask. Where the file
    // system refuses it, fd stays -1 and the loop makes a named temporary.
    int fd = UnnamedFilesCanBeNamed() ? ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    while (fd < 0) {
        temp = TemporaryName(SaveTemporaryPrefix);
        // O_EXCL never reuses an existing entry. EEXIST tries another random name, and any other
        // error ends the save.
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            ::close(dir);
            return err;
        }
        // A temporary that a sweep took before the lock is given up, and a new name is tried.
        if (fd >= 0 && LockTemporary(dir, temp.constData(), fd) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    // Another user's file gives the user's none of its permissions.
    int err = !exists || old.st_uid != ::geteuid() || ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
    const char* p = static_cast<const char*>(Data);
    for (size_t left = Size; err == 0 && left > 0;) {
        // Short writes continue from where they stopped and EINTR retries. A write of 0 bytes with
        // data left counts as EIO.
        const ssize_t n = ReplaceFileWrite(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else {
            p += n;
            left -= size_t(n);
        }
    }
    // Synced before the rename, so after a crash the name cannot lead to unwritten contents.
    if (err == 0 && ReplaceFileSync(fd) != 0)
        err = errno;
    // The unnamed file gets a name only now that it is whole and synced.
    if (err == 0 && temp.isEmpty())
        err = NameTemporary(dir, fd, temp);
    // The saved file keeps no mark of a temporary.
    if (err == 0)
        ::fremovexattr(fd, TemporaryMark);
    // The rename replaces the target in one step within the same folder. With no '/', mid(0) is
    // the whole name.
    if (err == 0 && ::renameat(dir, temp.constData(), dir, target.mid(slash + 1).constData()) != 0)
        err = errno;
    struct stat own {};
    // The identity is taken before the close for RemoveEntryAt below.
    const bool known = ::fstat(fd, &own) == 0;
    // Closed before it goes (see RemoveFile).
    ::close(fd);
    if (!temp.isEmpty()) {
        // A failed save removes its temporary, but only while the name still names that file.
        if (err != 0 && known)
            RemoveEntryAt(dir, temp.constData(), own);
        // The record goes in every case: the temporary is now either the target or removed.
        ForgetTemporary(temp.constData());
    }
    // The new name is on disk only once the folder is: a file system that
    // cannot sync a folder has nothing to sync.
    if (err == 0 && readable && ReplaceFileSync(dir) != 0 && errno != EINVAL)
        err = errno;
    ::close(dir);
    return err;
}

QString SysErrorMessage(int ErrorCode)
{
    // Each text is a translation key in the "SysConst" context.
    const char* text = nullptr;
    switch (ErrorCode) {
    case ENAMETOOLONG: text = "The file name is too long."; break;
    case ENOENT: text = "The file or folder does not exist."; break;
    case ELOOP: text = "Too many links lead from one to the next."; break;
    case EROFS: text = "The disk is write-protected."; break;
    case EIO: text = "The disk could not be read or written."; break;
    case ENOSPC:
    case EDQUOT: text = "There is not enough free space on the disk."; break;
    case EACCES:
    case EPERM: text = "You do not have permission for this."; break;
    case EBUSY: text = "The file or folder is in use by the system (a mounted drive, for example)."; break;
    case EXDEV: text = "The file or folder lies on another drive and cannot be moved there in one step."; break;
    case EILSEQ: text = "The disk cannot store a character of this name."; break;
    case EINVAL:
        text = "The disk does not accept this name or request (names with : ? * \" < > on a FAT disk, for example).";
        break;
    case EFBIG: text = "The file is too large for the disk (a FAT32 disk holds files of up to 4 GB)."; break;
    case EOVERFLOW: text = "The file is too large to be handled."; break;
    case ENOTDIR: text = "A part of the path is not a folder."; break;
    case EISDIR: text = "This is a folder, not a file."; break;
    case EEXIST: text = "A file or folder of this name already exists."; break;
    case ENOTEMPTY: text = "The folder is not empty."; break;
    case EMLINK: text = "The file or folder has too many links."; break;
    case ETXTBSY: text = "The file is a running program and cannot be changed now."; break;
    case EMFILE:
    case ENFILE: text = "Too many files are open."; break;
    case ENOMEM: text = "There is not enough memory."; break;
    case ESTALE: text = "The file or folder was changed or removed elsewhere (on a network drive, for example)."; break;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: text = "The drive or device is not available."; break;
    case EAGAIN: text = "The file is busy at the moment. Please try again later."; break;
    case ENOLCK:
    case EDEADLK: text = "The file could not be locked."; break;
    case EINTR: text = "The operation was interrupted."; break;
    case ECANCELED: text = "The operation was cancelled."; break;
    case EOPNOTSUPP:
    case ENOSYS:
    case ENOTTY: text = "The disk or the system does not support this operation."; break;
    case EFAULT:
    case EBADF: text = "An internal error occurred while accessing the file."; break;
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case ENOLINK:
    case ECOMM:
    case EREMOTEIO: text = "The network drive cannot be reached."; break;
    case EUCLEAN:
    case EBADMSG: text = "The file system of the disk is damaged. Please have it checked."; break;
    case ENOKEY: text = "The folder is encrypted and not unlocked."; break;
    default:
        // Any other cause, by its number.
        return QCoreApplication::translate("SysConst", "The operation failed (system error %d).")
            .replace(QLatin1String("%d"), QString::number(ErrorCode));
    }
    return QCoreApplication::translate("SysConst", text);
}

QString ExtractFileName(const QString& fileName)
{
    // The part after the last '/', or the whole text when there is none.
    const qsizetype i = fileName.lastIndexOf(QLatin1Char('/'));
    return fileName.mid(i + 1);
}

QString ExtractFilePath(const QString& fileName)
{
    const qsizetype i = fileName.lastIndexOf(QLatin1Char('/'));
    // Keeps the trailing '/': "/a/b.txt" gives "/a/"; without a '/', the result is empty.
    return fileName.left(i + 1);
}

QString ExtractFileDir(const QString& fileName)
{
    const qsizetype i = fileName.lastIndexOf(QLatin1Char('/'));
    // "/a" gives "/", "a" gives empty, and "/a/b" gives "/a".
    if (i <= 0)
        return i == 0 ? QStringLiteral("/") : QString();
    return fileName.left(i);
}

QString ExtractFileExt(const QString& fileName)
{
    // Searches only the name part, so "/x.d/file" has no extension. A leading dot counts:
    // ".bashrc" is all extension.
    const QString name = ExtractFileName(fileName);
    const qsizetype i = name.lastIndexOf(QLatin1Char('.'));
    return i < 0 ? QString() : name.mid(i);
}

QString ChangeFileExt(const QString& fileName, const QString& ext)
{
    const QString cur = ExtractFileExt(fileName);
    // "a.txt" with ".pdf" gives "a.pdf"; a name without an extension gets ext appended.
    return fileName.left(fileName.size() - cur.size()) + ext;
}

QString IncludeTrailingPathDelimiter(const QString& dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString& dir)
{
    QString r = dir;
    // A lone "/" stays; longer texts lose every trailing '/'.
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

// Returns the length (1 to 4) of a valid UTF-8 sequence at At, or 0. Overlong forms (C0, C1, E0
// below A0, F0 below 90), surrogates (ED above 9F), values beyond U+10FFFF (F4 above 8F, F5 and
// up) and truncated sequences give 0. At must lie inside Bytes.
int Utf8SequenceAt(std::string_view Bytes, size_t At)
{
    const auto byte = [&](size_t i) { return uint8_t(Bytes[i]); };
    const uint8_t b = byte(At);
    int n;
    uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else
        return 0;
    // The second byte's bounds reject the forms named above; the remaining bytes need only be
    // continuation bytes.
    if (At + n > Bytes.size() || byte(At + 1) < low || byte(At + 1) > high)
        return 0;
    for (int i = 2; i < n; ++i)
        if ((byte(At + i) & 0xC0) != 0x80)
            return 0;
    return n;
}

// Each byte that starts no valid sequence becomes the lone surrogate U+DC00 + byte. Only bytes of
// 0x80 and up can be invalid, so these fall in U+DC80..U+DCFF; a lone 0xE9 becomes U+DCE9.
// EncodeFileName turns them back into the same bytes.
QString DecodeFileName(const QByteArray& bytes)
{
    // Decoded here: Qt's decoders drop a leading byte-order mark.
    static constexpr uint8_t leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int n = Utf8SequenceAt(std::string_view(bytes.constData(), size_t(bytes.size())), size_t(i));
        if (n == 0) {
            name += QChar(char16_t(0xDC00 + uint8_t(bytes[i++])));
            continue;
        }
        char32_t code = uint8_t(bytes[i]) & leadMask[n];
        for (int k = 1; k < n; ++k)
            code = (code << 6) | (uint8_t(bytes[i + k]) & 0x3F);
        // Code points above U+FFFF take a surrogate pair in UTF-16.
        if (QChar::requiresSurrogates(code)) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
        } else {
            name += QChar(char16_t(code));
        }
        i += n;
    }
    return name;
}

// Encodes runs of ordinary text as UTF-8 and writes each lone U+DC80..U+DCFF as its original byte:
// "caf" followed by U+DCE9 gives "caf" and 0xE9.
QByteArray EncodeFileName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype i = 0;
    while (i < name.size()) {
        // A run without kept bytes is plain UTF-8.
        qsizetype end = i;
        while (end < name.size()) {
            const char16_t c = name[end].unicode();
            // A low surrogate after a high one is half of a real character and stays in the run.
            const bool paired = end > 0 && QChar::isHighSurrogate(name[end - 1].unicode());
            if (c >= 0xDC80 && c <= 0xDCFF && !paired)
                break;
            ++end;
        }
        bytes += QStringView(name).mid(i, end - i).toUtf8();
        if (end < name.size())
            bytes += char(name[end++].unicode() - 0xDC00);
        i = end;
    }
    return bytes;
}

namespace {
// The code page that DisplayFileName uses for kept bytes; it starts as 1252. It is atomic, so any
// thread may set it or read it.
std::atomic<int32_t> TheFileNameCodePage{1252};

// Whether Name holds a byte kept by DecodeFileName (a lone U+DC80..U+DCFF).
bool HoldsKeptByte(QStringView Name)
{
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name[i].unicode();
        if (c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(Name[i - 1].unicode())))
            return true;
    }
    return false;
}
}  // namespace

void SetFileNameCodePage(int32_t CodePage)
{
    TheFileNameCodePage.store(CodePage, std::memory_order_relaxed);
}

int32_t FileNameCodePage()
{
    return TheFileNameCodePage.load(std::memory_order_relaxed);
}

// For display only: each path part holding a kept byte is turned back into its bytes and read
// whole in the code page; other parts stay as they are. The result is not meant for opening files.
QString DisplayFileName(const QString& name)
{
    if (!HoldsKeptByte(name))
        return name;
    const int32_t codePage = FileNameCodePage();
    QString shown;
    shown.reserve(name.size());
    qsizetype start = 0;
    // Running to size inclusive lets a trailing '/' produce an empty last part, so "a/" shows as
    // "a/".
    while (start <= name.size()) {
        qsizetype end = name.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = name.size();
        const QStringView part = QStringView(name).mid(start, end - start);
        if (HoldsKeptByte(part)) {
            const QByteArray bytes = EncodeFileName(part.toString());
            // The whole part is decoded in the code page, its valid UTF-8 bytes included.
            QString text = CodePageToUnicode(codePage, std::string_view(bytes.constData(), size_t(bytes.size())));
            // A byte the code page leaves undefined would be an invisible
            // control character.
            for (QChar& c : text)
                if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
                    c = QChar::ReplacementCharacter;
            shown += text;
        } else {
            shown += part;
        }
        if (end < name.size())
            shown += QLatin1Char('/');
        start = end + 1;
    }
    return shown;
}

QString UserDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder when it exists as a folder, else the home folder.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

uint32_t GetTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock, cut to 32 bits, so the value wraps after 2^32 ms, about
    // 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}
