/*
 * Holds one preference as a variant of bool, 64-bit integer, double, string, UTC date, bytes, or a
 * list or dictionary of further values kept behind a shared pointer to const, so copies share one
 * container. The numeric and boolean getters convert between bool, integer, double and string with
 * lenient prefix parsing that clamps out-of-range numbers. The other alternatives read as zero or
 * false there. The optional getters return nullopt when the stored alternative cannot be given as
 * the requested kind. Equality first requires the same alternative, then compares contents,
 * skipping the deep comparison when both sides share a container.
 */
#include "Shared/Preferences/PreferenceValue.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace Lumivox {

namespace {

// Merges the lambdas passed to it into one callable with every overload, so type() can hand a
// single visitor to std::visit.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

bool isAsciiSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Returns the index of the first character that is neither ASCII white space nor anything
// QChar::isSpace accepts, or s.size() when none is left.
qsizetype skipSpace(const QString &s, qsizetype i)
{
    while (i < s.size() && (isAsciiSpace(s[i]) || s[i].isSpace()))
        ++i;
    return i;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// True when the first non-space character is Y, y, T or t, or when an optional sign and leading
// zeros are followed by a digit 1 to 9. For example "  -007" gives true, while "0.5" gives false
// because the '.' stops the scan. Empty or blank input gives false.
bool stringToBool(const QString &s)
{
    qsizetype i = skipSpace(s, 0);
    if (i >= s.size())
        return false;
    const QChar first = s[i];
    if (first == u'Y' || first == u'y' || first == u'T' || first == u't')
        return true;
    if (first == u'+' || first == u'-')
        ++i;
    while (i < s.size() && s[i] == u'0')
        ++i;
    return i < s.size() && s[i] >= u'1' && s[i] <= u'9';
}

// Reads an optional sign and then decimal digits up to the first non-digit, so "12abc" gives 12
// and "abc" gives 0. A value past the qint64 range clamps to its maximum or minimum.
qint64 stringToInteger(const QString &s)
{
    qsizetype i = skipSpace(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const int digit = s[i].unicode() - u'0';
        if (!negative) {
            // value*10+digit exceeds max exactly when value > (max-digit)/10. For example, with
            // value 922337203685477580 a digit of 7 reaches max, while a digit of 8 returns max
            // early.
            if (value > (max - digit) / 10)
                return max;
            value = value * 10 + digit;
        } else {
            // Negatives accumulate downwards so that min, one larger in magnitude than max, is
            // reachable. With value -922337203685477580, a digit of 8 yields exactly min, and a
            // digit of 9 returns min.
            if (value < (min + digit) / 10)
                return min;
            value = value * 10 - digit;
        }
    }
    return value;
}

// The longest prefix (after white space) of the form [sign] digits [. digits] [e [sign] digits].
double stringToDouble(const QString &s)
{
    qsizetype i = skipSpace(s, 0);
    // Collects the accepted ASCII characters for std::from_chars, which ignores the locale. The
    // sign is copied only when it is '-', because from_chars rejects a leading '+'.
    QByteArray number;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        if (s[i] == u'-')
            number.append('-');
        ++i;
    }
    qsizetype digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits)
        number.append(char(s[i].unicode()));
    if (i < s.size() && s[i] == u'.') {
        number.append('.');
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits)
            number.append(char(s[i].unicode()));
    }
    // The count covers digits on both sides of the point, so ".5" and "5." parse while "." or "-"
    // alone gives 0.
    if (digits == 0)
        return 0;
    // The exponent is appended only when it has digits, so "1e" and "1e+" read as 1.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        QByteArray exponent("e");
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            exponent.append(char(s[j++].unicode()));
        qsizetype expDigits = 0;
        for (; j < s.size() && isDigit(s[j]); ++j, ++expDigits)
            exponent.append(char(s[j].unicode()));
        if (expDigits > 0)
            number.append(exponent);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; overflow goes to infinity, underflow to zero.
        const bool tiny = number.contains("e-");
        const bool negative = number.startsWith('-');
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Any other parse error gives 0.
    return error == std::errc() ? value : 0;
}

// NaN gives 0 and values beyond the qint64 range clamp. Values inside it truncate towards zero, so
// -2.9 gives -2.
qint64 doubleToInteger(double d)
{
    if (std::isnan(d))
        return 0;
    // 2^63 is exactly representable; anything at or past it clamps.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d); // truncates towards zero
}

} // namespace

PreferenceValue::PreferenceValue(bool value)
    : m_storage(value)
{ }
// Widened to qint64, so there is no separate int alternative and type() reports integer.
PreferenceValue::PreferenceValue(int value)
    : m_storage(qint64(value))
{ }
PreferenceValue::PreferenceValue(qint64 value)
    : m_storage(value)
{ }
PreferenceValue::PreferenceValue(double value)
    : m_storage(value)
{ }
PreferenceValue::PreferenceValue(QString value)
    : m_storage(std::move(value))
{ }
PreferenceValue::PreferenceValue(QLatin1String value)
    : m_storage(QString(value))
{ }
// Each string becomes a string value in a new list, which is then stored as shared and read-only.
PreferenceValue::PreferenceValue(const QStringList &value)
{
    List list;
    list.reserve(value.size());
    for (const QString &s : value)
        list.emplace_back(s);
    m_storage = std::make_shared<const List>(std::move(list));
}
// A valid moment is stored in UTC. An invalid one is stored as a default QDateTime, which toDate()
// reports as nullopt.
PreferenceValue::PreferenceValue(QDateTime value)
    : m_storage(value.isValid() ? value.toUTC() : QDateTime())
{ }
PreferenceValue::PreferenceValue(QByteArray value)
    : m_storage(std::move(value))
{ }
PreferenceValue::PreferenceValue(List value)
    : m_storage(std::make_shared<const List>(std::move(value)))
{ }
PreferenceValue::PreferenceValue(Dictionary value)
    : m_storage(std::make_shared<const Dictionary>(std::move(value)))
{ }

// Each string becomes a string value under the same key.
PreferenceValue PreferenceValue::fromStringMap(const std::map<QString, QString> &map)
{
    Dictionary dictionary;
    for (const auto &[key, value] : map)
        dictionary.emplace_hint(dictionary.end(), key, PreferenceValue(value));
    return PreferenceValue(std::move(dictionary));
}

PreferenceValue::Type PreferenceValue::type() const
{
    return std::visit(Overloaded {
                          [](bool) { return Type::boolean; },
                          [](qint64) { return Type::integer; },
                          [](double) { return Type::real; },
                          [](const QString &) { return Type::string; },
                          [](const QDateTime &) { return Type::date; },
                          [](const QByteArray &) { return Type::data; },
                          [](const std::shared_ptr<const List> &) { return Type::list; },
                          [](const std::shared_ptr<const Dictionary> &) { return Type::dictionary; },
                      },
                      m_storage);
}

// Strings go through stringToBool. Dates, data, lists and dictionaries give false.
bool PreferenceValue::toBool() const
{
    if (const bool *b = std::get_if<bool>(&m_storage))
        return *b;
    if (const qint64 *i = std::get_if<qint64>(&m_storage))
        return *i != 0;
    if (const double *d = std::get_if<double>(&m_storage))
        return *d != 0; // NaN counts as not zero, as in C
    if (const QString *s = std::get_if<QString>(&m_storage))
        return stringToBool(*s);
    return false;
}

// Doubles are truncated and clamped. Strings keep only their leading integer, so "12.9" gives 12.
qint64 PreferenceValue::toInteger() const
{
    if (const bool *b = std::get_if<bool>(&m_storage))
        return *b ? 1 : 0;
    if (const qint64 *i = std::get_if<qint64>(&m_storage))
        return *i;
    if (const double *d = std::get_if<double>(&m_storage))
        return doubleToInteger(*d);
    if (const QString *s = std::get_if<QString>(&m_storage))
        return stringToInteger(*s);
    return 0;
}

double PreferenceValue::toDouble() const
{
    if (const bool *b = std::get_if<bool>(&m_storage))
        return *b ? 1.0 : 0.0;
    // Integers beyond 2^53 may round to the nearest representable double.
    if (const qint64 *i = std::get_if<qint64>(&m_storage))
        return static_cast<double>(*i);
    if (const double *d = std::get_if<double>(&m_storage))
        return *d;
    if (const QString *s = std::get_if<QString>(&m_storage))
        return stringToDouble(*s);
    return 0;
}

// Doubles use the shortest text that reads back to the same value, so 0.1 gives "0.1". Bools give
// "1" or "0", which stringToBool reads back unchanged. Dates, data, lists and dictionaries give
// nullopt.
std::optional<QString> PreferenceValue::toString() const
{
    if (const QString *s = std::get_if<QString>(&m_storage))
        return *s;
    if (const bool *b = std::get_if<bool>(&m_storage))
        return *b ? QStringLiteral("1") : QStringLiteral("0");
    if (const qint64 *i = std::get_if<qint64>(&m_storage))
        return QString::number(*i);
    if (const double *d = std::get_if<double>(&m_storage))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

// One element that is not a string rejects the whole list. Numbers are not converted.
std::optional<QStringList> PreferenceValue::toStringList() const
{
    const List *list = listIfAny();
    if (!list)
        return std::nullopt;
    QStringList strings;
    strings.reserve(qsizetype(list->size()));
    for (const PreferenceValue &element : *list) {
        const QString *s = std::get_if<QString>(&element.m_storage);
        if (!s)
            return std::nullopt;
        strings.append(*s);
    }
    return strings;
}

std::optional<QDateTime> PreferenceValue::toDate() const
{
    if (const QDateTime *d = std::get_if<QDateTime>(&m_storage); d && d->isValid())
        return *d;
    return std::nullopt;
}

std::optional<QByteArray> PreferenceValue::toData() const
{
    if (const QByteArray *d = std::get_if<QByteArray>(&m_storage))
        return *d;
    return std::nullopt;
}

// Returns a copy of the shared list, which callers may change without touching the stored one.
std::optional<PreferenceValue::List> PreferenceValue::toList() const
{
    if (const List *list = listIfAny())
        return *list;
    return std::nullopt;
}

std::optional<PreferenceValue::Dictionary> PreferenceValue::toDictionary() const
{
    if (const Dictionary *dictionary = dictionaryIfAny())
        return *dictionary;
    return std::nullopt;
}

// The pointer stays valid only while this value, or a copy sharing the container, lives.
const PreferenceValue::Dictionary *PreferenceValue::dictionaryIfAny() const
{
    if (const auto *p = std::get_if<std::shared_ptr<const Dictionary>>(&m_storage))
        return p->get();
    return nullptr;
}

const PreferenceValue::List *PreferenceValue::listIfAny() const
{
    if (const auto *p = std::get_if<std::shared_ptr<const List>>(&m_storage))
        return p->get();
    return nullptr;
}

bool PreferenceValue::operator==(const PreferenceValue &other) const
{
    // Different alternatives never compare equal, so integer 1, double 1.0 and true are all
    // unequal.
    if (m_storage.index() != other.m_storage.index())
        return false;
    // Shared between copies: a value compared with a copy of itself (most, on a write) costs nothing.
    if (const List *list = listIfAny())
        return list == other.listIfAny() || *list == *other.listIfAny();
    if (const Dictionary *dictionary = dictionaryIfAny())
        return dictionary == other.dictionaryIfAny() || *dictionary == *other.dictionaryIfAny();
    // Scalars, strings, dates and data compare through the variant's own equality, so a NaN double
    // is unequal to itself.
    return m_storage == other.m_storage;
}

} // namespace Lumivox
