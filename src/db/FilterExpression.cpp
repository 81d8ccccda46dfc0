/*
 * Turns a filter text into a tree of nodes that is then evaluated against one row at a time. A
 * recursive-descent Parser keeps one token of lookahead in tok_ (advance fills it) and builds OR
 * over AND over NOT and parentheses over comparisons. Each comparison resolves its field name to
 * an index through the caller's callback and becomes a Compare node; Logic nodes own and join
 * their children. matches receives the row as a vector of values indexed by field position, plus
 * the case flag, and Compare reads only its own slot.
 */
#include "db/FilterExpression.h"

#include "db/DbError.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

namespace velta::db {

FilterExpression::~FilterExpression() = default;

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

} // namespace

// Greedy scan that remembers the most recent % (starP) and the text position it started absorbing
// at (starT); on a mismatch it lets that % take one more character and retries. Trace "abcbd"
// against "a%bd": after "a", % absorbs nothing, 'b' matches, 'd' fails against 'c', so % absorbs
// "b", then "bc", and "bd" matches, giving true. '_' matches any one character, and there is no
// escape for a literal % or _.
bool likeMatch(QStringView text, QStringView pattern, Qt::CaseSensitivity cs)
{
    // Iterative matcher with backtracking on the last %.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    auto same = [cs](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size()
                   && (pattern[p] == QLatin1Char('_') || same(pattern[p], text[t]))) {
            ++p, ++t;
        } else if (starP >= 0) {
            // Backtrack: the last % swallows one more text character and the pattern resumes just
            // after it.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so only trailing % signs, which match an empty run, may remain in the
    // pattern.
    while (p < pattern.size() && pattern[p] == QLatin1Char('%'))
        ++p;
    return p == pattern.size();
}

int compareValues(const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs)
{
    // Nulls are equal to each other and sort before every non-null value.
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Two numbers of any width are compared as doubles.
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // If either side is a date, both are converted to QDateTime (a QDate becomes midnight). When
    // either conversion is invalid, the code goes on to the later steps.
    if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime
        || b.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (x.isValid() && y.isValid())
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Exactly one side is a number. ok is set only by parsing the text side, so for 10 against " 9
    // " the text reads as 9 and the result is 1. For 10 against "abc" it falls through to the text
    // comparison of "10" and "abc".
    if (isNumber(a) != isNumber(b)) {
        // A number against a text that reads as a number compares by value.
        bool ok = false;
        const double x = isNumber(a) ? a.toDouble() : a.toString().trimmed().toDouble(&ok);
        const double y = isNumber(b) ? b.toDouble() : b.toString().trimmed().toDouble(&ok);
        if (ok)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Last resort for mixed or non-numeric values: their texts are compared with the requested
    // case sensitivity.
    return a.toString().compare(b.toString(), cs);
}

namespace {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Like, IsNull, NotNull };

class Node : public FilterExpression {};

// A field compared with one literal. The literal is brought to the field's type once, here, so
// matches does no per-row conversion of it.
class Compare final : public Node {
public:
    Compare(int field, FieldType type, Op op, QVariant literal)
        : field_(field)
        , op_(op)
        , literal_(std::move(literal))
    {
        // For LIKE, one leading % and one trailing % are stripped off. If the remaining core has
        // no wildcard, likeKind_ picks a plain string test: 0 exact, 1 prefix, 2 suffix, 3
        // contains. Otherwise likeKind_ stays -1 and matches runs likeMatch.
        if (op_ == Op::Like) {
            pattern_ = literal_.toString();
            // Fast forms of the common patterns: 'x%', '%x', '%x%', 'x'.
            const QString inner = pattern_;
            const bool lead = inner.startsWith(QLatin1Char('%'));
            // The size check keeps a lone "%" from counting as both lead and trail. It becomes
            // lead only with an empty core, and endsWith("") is true for every non-null value.
            const bool trail = inner.endsWith(QLatin1Char('%')) && inner.size() > (lead ? 1 : 0);
            const QString core = inner.mid(lead ? 1 : 0, inner.size() - (lead ? 1 : 0) - (trail ? 1 : 0));
            if (!core.contains(QLatin1Char('%')) && !core.contains(QLatin1Char('_'))) {
                core_ = core;
                likeKind_ = lead && trail ? 3 : (lead ? 2 : (trail ? 1 : 0));
            }
        } else if (literal_.typeId() == QMetaType::QString
                   && (type == FieldType::Float || type == FieldType::Integer
                       || type == FieldType::LargeInt)) {
            bool ok = false;
            const double d = literal_.toString().trimmed().toDouble(&ok);
            if (ok)
                literal_ = d;
        } else if (literal_.typeId() == QMetaType::QString
                   && (type == FieldType::Date || type == FieldType::DateTime)) {
            // Date literals are tried as "dd/MM/yyyy" at midnight first, then as ISO. If neither
            // parses, the literal stays text.
            const QString t = literal_.toString().trimmed();
            QDateTime d(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
            if (!d.isValid())
                d = QDateTime::fromString(t, Qt::ISODate);
            if (d.isValid())
                literal_ = d;
        }
    }

    bool matches(const std::vector<QVariant>& values, bool ci) const override
    {
        // values must hold an entry at this field's position.
        const QVariant& v = values[size_t(field_)];
        if (op_ == Op::IsNull)
            return v.isNull();
        if (op_ == Op::NotNull)
            return !v.isNull();
        // Apart from IS [NOT] NULL, a null field value fails every operator, including <> and
        // LIKE.
        if (v.isNull())
            return false;
        const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (op_ == Op::Like) {
            // LIKE works on the value's text form, whatever the field's type.
            const QString text = v.toString();
            switch (likeKind_) {
            case 0: return text.compare(core_, cs) == 0;
            case 1: return text.startsWith(core_, cs);
            case 2: return text.endsWith(core_, cs);
            case 3: return text.contains(core_, cs);
            default: return likeMatch(text, pattern_, cs);
            }
        }
        const int c = compareValues(v, literal_, cs);
        switch (op_) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Le: return c <= 0;
        case Op::Gt: return c > 0;
        case Op::Ge: return c >= 0;
        default: return false;
        }
    }

private:
    int field_;
    Op op_;
    QVariant literal_;
    QString pattern_;
    QString core_;
    int likeKind_ = -1;
};

// Boolean node that owns its operands. And and Or evaluate b_ only when a_ does not already decide
// the result; Not uses only a_.
class Logic final : public Node {
public:
    enum Kind { And, Or, Not };
    Logic(Kind k, std::unique_ptr<FilterExpression> a, std::unique_ptr<FilterExpression> b = {})
        : kind_(k)
        , a_(std::move(a))
        , b_(std::move(b))
    {
    }
    bool matches(const std::vector<QVariant>& values, bool ci) const override
    {
        switch (kind_) {
        case And: return a_->matches(values, ci) && b_->matches(values, ci);
        case Or: return a_->matches(values, ci) || b_->matches(values, ci);
        case Not: return !a_->matches(values, ci);
        }
        return false;
    }

private:
    Kind kind_;
    std::unique_ptr<FilterExpression> a_, b_;
};

struct Token {
    enum Kind { End, Name, Text, Number, Symbol } kind = End;
    QString text;
};

// Holds references to the filter text and to both callbacks, so it must not outlive them; parse
// keeps it local for that reason. The constructor reads the first token so tok_ is always the
// current lookahead.
class Parser {
public:
    Parser(const QString& text, const std::function<int(const QString&)>& index,
           const std::function<FieldType(int)>& type)
        : s_(text)
        , index_(index)
        , type_(type)
    {
        advance();
    }

    std::unique_ptr<FilterExpression> parseAll()
    {
        auto e = parseOr();
        // Leftover tokens after a complete expression, as in "A = 1 B", are a syntax error.
        if (tok_.kind != Token::End)
            fail();
        return e;
    }

private:
    [[noreturn]] void fail() const
    {
        throw DbError(QObject::tr("Expressão de filtro inválida: %1").arg(s_));
    }

    bool isKeyword(const char* word) const
    {
        // Keywords are plain Name tokens matched without regard to case.
        return tok_.kind == Token::Name && tok_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        if (i_ >= s_.size()) {
            tok_ = {Token::End, {}};
            return;
        }
        const QChar c = s_[i_];
        // Single-quoted text where a doubled quote stands for one quote, so 'it''s' yields it's.
        // Reaching the end of the text before the closing quote fails.
        if (c == QLatin1Char('\'')) {
            QString out;
            ++i_;
            for (;;) {
                if (i_ >= s_.size())
                    fail();
                if (s_[i_] == QLatin1Char('\'')) {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                out += s_[i_++];
            }
            tok_ = {Token::Text, out};
            return;
        }
        // Field names in "..." or [...] run to the next closing character, with no escaping
        // inside.
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            const qsizetype end = s_.indexOf(close, i_ + 1);
            if (end < 0)
                fail();
            tok_ = {Token::Name, s_.mid(i_ + 1, end - i_ - 1)};
            quotedName_ = true;
            i_ = end + 1;
            return;
        }
        quotedName_ = false;
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i_ + 1 < s_.size()
                            && (s_[i_ + 1].isDigit() || s_[i_ + 1] == QLatin1Char('.')))) {
            const qsizetype start = i_++;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == QLatin1Char('.')
                                      || s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E')))
                ++i_;
            tok_ = {Token::Number, s_.mid(start, i_ - start)};
            return;
        }
        // Names start with a letter or '_' and may go on with letters, digits, '_', '$' and '#'.
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i_;
            while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == QLatin1Char('_')
                                      || s_[i_] == QLatin1Char('$') || s_[i_] == QLatin1Char('#')))
                ++i_;
            tok_ = {Token::Name, s_.mid(start, i_ - start)};
            return;
        }
        // Two-character operators are tried first so "<=" is not read as "<" followed by "=".
        static const char* const two[] = {"<>", "<=", ">=", "!="};
        for (const char* t : two) {
            if (QStringView(s_).mid(i_, 2) == QLatin1String(t)) {
                tok_ = {Token::Symbol, QString::fromLatin1(t)};
                i_ += 2;
                return;
            }
        }
        if (QStringLiteral("=<>()").contains(c)) {
            tok_ = {Token::Symbol, QString(c)};
            ++i_;
            return;
        }
        fail();
    }

    // OR binds loosest and AND next, both left-associative. "A=1 OR B=2 AND C=3" therefore becomes
    // Or(A=1, And(B=2, C=3)).
    std::unique_ptr<FilterExpression> parseOr()
    {
        auto left = parseAnd();
        while (isKeyword("OR")) {
            advance();
            left = std::make_unique<Logic>(Logic::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<FilterExpression> parseAnd()
    {
        auto left = parseNot();
        while (isKeyword("AND")) {
            advance();
            left = std::make_unique<Logic>(Logic::And, std::move(left), parseNot());
        }
        return left;
    }

    std::unique_ptr<FilterExpression> parseNot()
    {
        if (isKeyword("NOT")) {
            advance();
            // NOT applies to the next NOT, parenthesised group or comparison, so NOT NOT is
            // allowed.
            return std::make_unique<Logic>(Logic::Not, parseNot());
        }
        if (tok_.kind == Token::Symbol && tok_.text == QLatin1String("(")) {
            advance();
            auto e = parseOr();
            if (!(tok_.kind == Token::Symbol && tok_.text == QLatin1String(")")))
                fail();
            advance();
            return e;
        }
        return parseComparison();
    }

    std::unique_ptr<FilterExpression> parseComparison()
    {
        // A comparison must begin with a field name, and the literal must be on the right.
        if (tok_.kind != Token::Name)
            fail();
        const QString name = tok_.text;
        const int field = index_(name);
        if (field < 0)
            throw DbError(QObject::tr("Campo %1 não encontrado.").arg(name));
        const FieldType type = type_(field);
        advance();
        // IS NULL and IS NOT NULL take no literal; the Compare node ignores its literal for these
        // operators.
        if (isKeyword("IS")) {
            advance();
            bool negate = false;
            if (isKeyword("NOT")) {
                negate = true;
                advance();
            }
            if (!isKeyword("NULL"))
                fail();
            advance();
            return std::make_unique<Compare>(field, type, negate ? Op::NotNull : Op::IsNull, QVariant());
        }
        // NOT LIKE is a LIKE node wrapped in Not. Because a null value fails LIKE, NOT LIKE
        // matches nulls.
        bool notLike = false;
        if (isKeyword("NOT")) {
            notLike = true;
            advance();
            if (!isKeyword("LIKE"))
                fail();
        }
        Op op;
        if (isKeyword("LIKE")) {
            op = Op::Like;
        } else if (tok_.kind == Token::Symbol) {
            const QString& t = tok_.text;
            if (t == QLatin1String("="))
                op = Op::Eq;
            else if (t == QLatin1String("<>") || t == QLatin1String("!="))
                op = Op::Ne;
            else if (t == QLatin1String("<"))
                op = Op::Lt;
            else if (t == QLatin1String("<="))
                op = Op::Le;
            else if (t == QLatin1String(">"))
                op = Op::Gt;
            else if (t == QLatin1String(">="))
                op = Op::Ge;
            else
                fail();
        } else {
            fail();
        }
        advance();
        QVariant literal;
        if (tok_.kind == Token::Text) {
            literal = tok_.text;
        } else if (tok_.kind == Token::Number) {
            bool ok = false;
            const double d = tok_.text.toDouble(&ok);
            if (!ok)
                fail();
            // A number after LIKE keeps its text so it is used as a pattern; for any other
            // operator it becomes a double.
            literal = op == Op::Like ? QVariant(tok_.text) : QVariant(d);
        } else if (isKeyword("NULL")) {
            literal = QVariant(QMetaType::fromType<QString>()); // compares false, as in SQL
        } else {
            fail();
        }
        advance();
        std::unique_ptr<FilterExpression> e = std::make_unique<Compare>(field, type, op, literal);
        if (notLike)
            e = std::make_unique<Logic>(Logic::Not, std::move(e));
        return e;
    }

    const QString& s_;
    const std::function<int(const QString&)>& index_;
    const std::function<FieldType(int)>& type_;
    qsizetype i_ = 0;
    Token tok_;
    bool quotedName_ = false;
};

} // namespace

std::unique_ptr<FilterExpression>
FilterExpression::parse(const QString& text, const std::function<int(const QString&)>& fieldIndex,
                        const std::function<FieldType(int)>& fieldType)
{
    // A blank or all-space text gives an empty pointer instead of an expression.
    if (text.trimmed().isEmpty())
        return {};
    Parser p(text, fieldIndex, fieldType);
    return p.parseAll();
}

} // namespace velta::db
