/*
 * Turns a filter's text into a tree of terms once, then walks that tree for each bookmark to
 * decide whether it is let through. ReadFilter hands the text to TFilterReader, whose methods call
 * one another from the loosest binding, OR, down to a single term and share one position in the
 * text. The finished tree moves into a TFilter, which gives it to the recursive Holds together
 * with the bookmark, its folder path and the link results. Text that cannot be read raises an
 * error during reading, so Holds can rely on the tree's shape.
 */
#include "generation/filter.h"

#include "generation/linkcheck.h"

#include <QDate>
#include <QRegularExpression>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/language.h"

namespace {

// One node of the filter's tree.
struct TTerm
{
    enum TKind : unsigned char
    {
        And,
        Or,
        Not,
        Tag,
        Folder,
        Host,
        Url,
        Word,
        Added,
        Modified,
        Status,
    };
    TKind Kind;
    QString Text;
    // Set for Folder, Host and Url only; Tag and Word compare with Text as it stands.
    QRegularExpression Pattern;
    QString Op;     // for a time: >=, >, <=, < or =
    qint64 Day = 0; // for a time: the day's start, UTC, in ms since 1970
    // For a link's status: the one named; none for "dead" (gone or unreachable).
    std::optional<TLinkStatus> Named{};
    // Not has exactly one child, And and Or two or more: the reader replaces a group of one by its
    // child.
    std::vector<TTerm> Children{}; // And, Or, Not
};

// The host of a URL, in lower case, without user and port.
QString HostOf(QStringView url)
{
    const qsizetype start = url.indexOf(u"//");
    if (start < 0)
        return {};
    qsizetype end = start + 2;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    QStringView host = url.sliced(start + 2, end - start - 2);
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.sliced(at + 1);
    if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0 && host.indexOf(u']', colon) < 0)
        host = host.first(colon);
    return host.toString().toLower();
}

// A pattern of * (any text) and ? (any one character), whole, without regard to case; within a
// path they stay within one title.
QRegularExpression Wildcard(const QString &pattern, bool path)
{
    QString expression = QStringLiteral("\\A(?:");
    for (const QChar c : pattern) {
        if (c == u'*')
            expression += path ? QStringLiteral("[^/]*") : QStringLiteral(".*");
        else if (c == u'?')
            expression += path ? QStringLiteral("[^/]") : QStringLiteral(".");
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // \z holds at the very end only, where $ would also match before a closing line break.
    // "a*.org" becomes \A(?:a.*\.org)\z.
    expression += QStringLiteral(")\\z");
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
}

// day is the start of a UTC day, so > and <= compare with the start of the next one:
// "added>2024-05-01" holds from 2024-05-02 00:00 on, and = covers the whole day.
bool Compare(qint64 time, const QString &op, qint64 day)
{
    constexpr qint64 DayMs = 86400 * 1000;
    // A missing time fails with every operator, so "-added>=2024-05-01" does let a bookmark
    // without the time through.
    if (time == NoTime)
        return false;
    if (op == u">=")
        return time >= day;
    if (op == u">")
        return time >= day + DayMs;
    if (op == u"<=")
        return time < day + DayMs;
    if (op == u"<")
        return time < day;
    return time >= day && time < day + DayMs;
}

bool Holds(const TTerm &term, const TStepView &bookmark, QStringView folder, const TLinkResults *links)
{
    switch (term.Kind) {
    case TTerm::And:
        return std::all_of(term.Children.begin(), term.Children.end(),
                           [&](const TTerm &child) { return Holds(child, bookmark, folder, links); });
    case TTerm::Or:
        return std::any_of(term.Children.begin(), term.Children.end(),
                           [&](const TTerm &child) { return Holds(child, bookmark, folder, links); });
    case TTerm::Not:
        return !Holds(term.Children.front(), bookmark, folder, links);
    case TTerm::Tag:
        for (QStringView tag : bookmark.Text(TStepText::Tags).split(u','))
            if (tag.trimmed().compare(term.Text, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    case TTerm::Folder:
        // The folder or one above it.
        for (qsizetype end = folder.size(); end >= 0;
             end = end == 0 ? -1 : folder.lastIndexOf(u'/', end - 1)) {
            // The path loses its last title each round: "a/b/c" is tried as "a/b/c", "a/b" and
            // "a". A bookmark right in the base has an empty path, which is tried once and which
            // "*" matches.
            if (term.Pattern.match(folder.first(end)).hasMatch())
                return true;
            if (end == 0)
                break;
        }
        return false;
    case TTerm::Host:
        return term.Pattern.match(HostOf(bookmark.Text(TStepText::Url))).hasMatch();
    case TTerm::Url:
        return term.Pattern.match(bookmark.Text(TStepText::Url)).hasMatch();
    case TTerm::Word:
        return bookmark.Text(TStepText::Title).contains(term.Text, Qt::CaseInsensitive) ||
               bookmark.Text(TStepText::Url).contains(term.Text, Qt::CaseInsensitive);
    case TTerm::Added:
        return Compare(bookmark.Added, term.Op, term.Day);
    case TTerm::Modified:
        return Compare(bookmark.Modified, term.Op, term.Day);
    case TTerm::Status: {
        const QStringView url = bookmark.Text(TStepText::Url);
        // Without results, or for a scheme that is not checked, the status is Unchecked, so
        // status:unchecked holds and status:dead does not.
        const TLinkStatus status =
            links && IsCheckedScheme(url) ? links->StatusOf(url.toString()) : TLinkStatus::Unchecked;
        return term.Named ? status == *term.Named : IsDeadLink(status);
    }
    }
    return false;
}

class TFilter : public TBookmarkFilter
{
public:
    // The link results are shared, not copied: the generator fills them after the filter is read
    // and before a run's steps pass through it.
    TFilter(TTerm root, bool asksStatus, std::shared_ptr<const TLinkResults> links)
        : FRoot(std::move(root)), FAsksStatus(asksStatus), FLinks(std::move(links))
    {
    }
    bool Accepts(const TStepView &bookmark, QStringView folderPath) const override
    {
        return Holds(FRoot, bookmark, folderPath, FLinks.get());
    }
    // When true, the generator collects links without this filter, as its answer depends on
    // statuses not yet known.
    bool AsksLinkStatus() const override { return FAsksStatus; }

private:
    TTerm FRoot;
    bool FAsksStatus;
    std::shared_ptr<const TLinkResults> FLinks;
};

// Reads the filter's text by recursive descent; each error names the character it stands at.
class TFilterReader
{
public:
    // Only a reference to the text is kept, so the string must outlive the reader.
    explicit TFilterReader(const QString &text) : FText(text) {}

    // Whether a status: term was read.
    bool AsksStatus() const { return FAsksStatus; }

    TTerm Read()
    {
        TTerm root = ReadOr();
        SkipBlanks();
        // ReadOr also stops at a ")", which at this level nothing opened: "a) b" fails at
        // character 2.
        if (FAt < FText.size())
            Fail(FText[FAt] == u')' ? Pulmek::tr("a ')' without its '('") : Pulmek::tr("unexpected text"));
        return root;
    }

private:
    // Parentheses and "-" share this limit, which bounds the recursion here and in Holds. The
    // whole filter counts as one level, so 99 nested parentheses are read and the 100th is
    // refused.
    static constexpr int MaxDepth = 100;

    [[noreturn]] void Fail(const QString &what) const { Fail(FAt, what); }
    [[noreturn]] void Fail(qsizetype at, const QString &what) const
    {
        if (at >= FText.size())
            throw EPulmekError(Pulmek::tr("The filter cannot be read at its end: %1").arg(what));
        // The excerpt and the message go in with one arg call, so a "%3" typed in the filter is
        // not taken for a placeholder.
        throw EPulmekError(Pulmek::tr("The filter cannot be read at character %1 (\"%2\"): %3")
                               .arg(at + 1)
                               .arg(FText.mid(at, 20), what));
    }
    void SkipBlanks()
    {
        while (FAt < FText.size() && FText[FAt].isSpace())
            ++FAt;
    }
    bool AtOr()
    {
        SkipBlanks();
        // OR counts only in capitals and as a whole word: "ORANGE" is a term, while "OR(" and
        // "OR-" are the operator. It is not consumed here; ReadOr steps over it.
        return FText.mid(FAt, 2) == u"OR" && (FAt + 2 == FText.size() || FText[FAt + 2].isSpace() ||
                                              FText[FAt + 2] == u'(' || FText[FAt + 2] == u'-');
    }
    bool AtEnd()
    {
        SkipBlanks();
        return FAt >= FText.size() || FText[FAt] == u')';
    }

    TTerm ReadOr()
    {
        if (++FDepth > MaxDepth)
            Fail(Pulmek::tr("nested more than %1 deep").arg(MaxDepth));
        // Terms side by side bind tighter than OR: "a b OR c" becomes Or(And(a, b), c).
        TTerm any{.Kind = TTerm::Or, .Text = {}, .Pattern = {}, .Op = {}};
        any.Children.push_back(ReadAnd());
        while (AtOr()) {
            FAt += 2;
            any.Children.push_back(ReadAnd());
        }
        --FDepth;
        return any.Children.size() == 1 ? std::move(any.Children.front()) : std::move(any);
    }
    TTerm ReadAnd()
    {
        TTerm all{.Kind = TTerm::And, .Text = {}, .Pattern = {}, .Op = {}};
        if (AtEnd() || AtOr())
            Fail(Pulmek::tr("a term is missing"));
        // This ends because ReadUnary either moves forward or throws.
        while (!AtEnd() && !AtOr())
            all.Children.push_back(ReadUnary());
        return all.Children.size() == 1 ? std::move(all.Children.front()) : std::move(all);
    }
    TTerm ReadUnary()
    {
        SkipBlanks();
        if (FAt < FText.size() && FText[FAt] == u'-') {
            const qsizetype minus = FAt++;
            // The blank is tested before AtEnd, which skips blanks: otherwise "- a" would pass as
            // "-a".
            if (FAt >= FText.size() || FText[FAt].isSpace() || AtEnd())
                Fail(minus, Pulmek::tr("a term is missing after '-'"));
            if (++FDepth > MaxDepth)
                Fail(Pulmek::tr("nested more than %1 deep").arg(MaxDepth));
            TTerm inverse{.Kind = TTerm::Not, .Text = {}, .Pattern = {}, .Op = {}};
            // The minus takes only the next term or group: "-a b" means not a, and b.
            inverse.Children.push_back(ReadUnary());
            --FDepth;
            return inverse;
        }
        if (FAt < FText.size() && FText[FAt] == u'(') {
            const qsizetype open = FAt++;
            TTerm inner = ReadOr();
            SkipBlanks();
            if (FAt >= FText.size() || FText[FAt] != u')')
                Fail(open, Pulmek::tr("a '(' without its ')'"));
            ++FAt;
            return inner;
        }
        return ReadTerm();
    }

    // A quoted or bare value; a bare one ends at a blank or a parenthesis.
    QString ReadValue()
    {
        QString value;
        if (FAt < FText.size() && FText[FAt] == u'"') {
            const qsizetype open = FAt++;
            while (true) {
                if (FAt >= FText.size())
                    Fail(open, Pulmek::tr("a quote without its end"));
                const QChar c = FText[FAt++];
                if (c == u'"')
                    break;
                // A backslash is dropped only before a quote or another backslash; elsewhere it
                // stays part of the value.
                if (c == u'\\' && FAt < FText.size() && (FText[FAt] == u'"' || FText[FAt] == u'\\'))
                    value += FText[FAt++];
                else
                    value += c;
            }
            return value;
        }
        while (FAt < FText.size() && !FText[FAt].isSpace() && FText[FAt] != u'(' && FText[FAt] != u')' &&
               FText[FAt] != u'"')
            value += FText[FAt++];
        return value;
    }

    TTerm ReadTerm()
    {
        const qsizetype start = FAt;
        // \G ties the match to FAt; without it a key further on would be found and the text before
        // it skipped.
        static const QRegularExpression keyed(QStringLiteral("\\G(tag|folder|host|url|status):"));
        // The two-character operators come first, or ">=" would be read as ">" with a value
        // beginning with "=".
        static const QRegularExpression timed(QStringLiteral("\\G(added|modified)(>=|<=|>|<|=)"));
        TTerm term{.Kind = TTerm::Word, .Text = {}, .Pattern = {}, .Op = {}};
        if (const auto match = keyed.match(FText, FAt); match.hasMatch()) {
            const QString key = match.captured(1);
            FAt = match.capturedEnd();
            term.Text = ReadValue();
            if (term.Text.isEmpty())
                Fail(start, Pulmek::tr("%1: needs a value").arg(key));
            if (key == u"status")
                return StatusTerm(start, term.Text);
            term.Kind = key == u"tag"      ? TTerm::Tag
                        : key == u"folder" ? TTerm::Folder
                        : key == u"host"   ? TTerm::Host
                                           : TTerm::Url;
            // A tag gets no pattern, so "*" in it is an ordinary character.
            if (term.Kind != TTerm::Tag)
                term.Pattern = Wildcard(term.Text, term.Kind == TTerm::Folder);
            return term;
        }
        if (const auto match = timed.match(FText, FAt); match.hasMatch()) {
            FAt = match.capturedEnd();
            term.Kind = match.captured(1) == u"added" ? TTerm::Added : TTerm::Modified;
            term.Op = match.captured(2);
            const qsizetype valueAt = FAt;
            const QString value = ReadValue();
            static const QRegularExpression format(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            // The pattern checks the digits, QDate the calendar: 2024-02-30 has the right form but
            // is no date.
            if (!format.match(value).hasMatch() || !date.isValid())
                Fail(valueAt, Pulmek::tr("a date YYYY-MM-DD is expected"));
            term.Day = date.startOfDay(Qt::UTC).toMSecsSinceEpoch();
            return term;
        }
        term.Text = ReadValue();
        // A quoted empty value ends here; as a Word it would be found in every title.
        if (term.Text.isEmpty())
            Fail(start, Pulmek::tr("a term is missing"));
        return term;
    }

    TTerm StatusTerm(qsizetype start, const QString &name)
    {
        TTerm term{.Kind = TTerm::Status, .Text = name, .Pattern = {}, .Op = {}};
        term.Named = LinkStatusNamed(name);
        // "dead" leaves Named empty, which Holds reads as gone or unreachable, so an unknown name
        // must fail here or it would mean the same.
        if (!term.Named && name.compare(u"dead", Qt::CaseInsensitive) != 0)
            Fail(start,
                 Pulmek::tr("status: is one of ok, redirect, gone, error, unreachable, unchecked, dead"));
        FAsksStatus = true;
        return term;
    }

    const QString &FText;
    qsizetype FAt = 0;
    int FDepth = 0;
    bool FAsksStatus = false;
};

} // namespace

std::shared_ptr<const TBookmarkFilter> ReadFilter(const QString &text,
                                                  std::shared_ptr<const TLinkResults> links)
{
    if (text.trimmed().isEmpty())
        return nullptr;
    TFilterReader reader(text);
    // Read comes before AsksStatus, whose answer is gathered while reading.
    TTerm root = reader.Read();
    return std::make_shared<TFilter>(std::move(root), reader.AsksStatus(), std::move(links));
}
